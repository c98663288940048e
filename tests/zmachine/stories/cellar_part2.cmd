script
transcript.txt
restore
saved.qzl
look
inventory
score
take bottle
up
