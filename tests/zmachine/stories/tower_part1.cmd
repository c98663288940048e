take stone
n
u
ring bell
save
saved.qzl
d
