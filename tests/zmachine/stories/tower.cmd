script
transcript.txt
look
take stone
n
u
ring bell
i
score
xyzzy
d
s
drop stone
look
