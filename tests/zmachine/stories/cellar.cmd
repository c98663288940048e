script
transcript.txt
look
east
take lamp
open crate
look in crate
take straw
put straw in crate
close crate
x crate
west
open trapdoor
down
look
up
help
n

x
q
turn on lamp
i
down
undo
down
take bottle
score
drop bottle
take it
up
