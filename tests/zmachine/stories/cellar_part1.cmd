east
take lamp
open crate
take straw
west
open trapdoor
turn on lamp
down
save
saved.qzl
take bottle
