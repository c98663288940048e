-- The plume3 parser and standard actions on a small fixture game: input
-- text to answer fragments, in order (each step builds on the last).
local t = require("stories.support")
t.open(t.fixtures .. "/parser")
t.expect("@start", { "Parser Fixture", "Hall", "A plain hall.", "Kate is here.", "Exits: north and down." })

local steps = {
  -- Articles, synonyms, abbreviations and a noun alone.
  { "x the red key", "nothing special about the red key", true },
  { "l", "A plain hall.", true },
  { "tiles", "Chipped and cold.", true },
  { "examine mug", "nothing special about the tin cup", true },
  { "look on table", "On the table you can see a tin cup", true },
  -- Ambiguity: a question with links, answered by the next input.
  { "take key", { "Which do you mean: the red key or the blue key?" }, false },
  { "red", "Taken.", true },
  { "take the blue", "Taken.", true },
  { "i", { "red key", "blue key" }, true },
  -- Pronouns mean the last noun.
  { "drop it", "Dropped.", true },
  { "x it", "blue key", true },
  { "take it", "Taken.", true },
  -- A missing second noun is asked for; the answer fills it.
  { "unlock door", "With what?", false },
  { "with the blue key", "doesn't fit the lock", true },
  { "unlock door", "With what?", false },
  { "red key", "You unlock the oak door with the red key.", true },
  { "put", "What do you want to put?", false },
  { "coat", "What do you want to put the coat in?", false },
  { "box", "You put the coat in the wooden box.", true },
  -- A missing first noun; a new command instead of an answer is a command.
  { "take", "What do you want to take?", false },
  { "look", "A plain hall.", true },
  -- ALL, with and without exceptions.
  { "take all from box", { "Coat: Taken." }, true },
  { "drop all but coat", { "Red key: Dropped.", "Blue key: Dropped.", "!Coat:" }, true },
  { "take all", { "Red key: Taken.", "Blue key: Taken.", "!Kate", "!Table:" }, true },
  { "put all in box", { "Red key:", "Coat:", "in the wooden box" }, true },
  { "take all from box", "Taken.", true },
  -- Compass abbreviations, doors, darkness and light.
  { "n", { "(first opening the oak door)", "Study", "brass lamp" }, true },
  { "take lantern", "Taken.", true },
  { "s", "Hall", true },
  { "d", { "Darkness", "pitch dark", "!gold coin" }, true },
  { "take coin", "can't see any such thing", false },
  { "turn lamp on", { "You switch the brass lamp on.", "Cellar", "gold coin" }, true },
  { "get coin", "Taken.", true },
  { "u", "Hall", true },
  { "@status", "Score: 1/3", true },
  -- Wearing, giving, talking and numbered choices.
  { "drop coat", "Dropped.", true },
  { "wear coat", { "(first taking the coat)", "You put on the coat." }, true },
  { "give mug to kate", "Kate takes the cup.", true },
  { "x kate", { "nothing special about Kate", "tin cup" }, true },
  { "give kate coin", "Kate doesn't seem interested in the gold coin.", true },
  { "talk to woman", { "\"Yes?\" says Kate.", "1. Ask about the door", "2. Say goodbye" }, true },
  { "1", { "The red key opens it.", "1. Thanks" }, true },
  { "1", { "Say goodbye", "!Ask about the door" }, true },
  { "1", "\"Bye.\"", true },
  { "1", "There is nothing to choose", false },
  -- An author's verb and a countdown started by it.
  { "tug rope", "Somewhere a mechanism starts.", true },
  { "z", { "Time passes.", "!bell" }, true },
  { "wait", "A bell rings.", true },
  { "g", { "Time passes.", "!bell" }, true },
  -- Exits that are messages, and helpful refusals.
  { "w", "A wall blocks the way.", true },
  { "e", "You can't go that way. You can go north and down.", true },
  { "take floor", "not something you can take", true },
  { "take kate", "would not care for that", true },
  -- Unknown words are answered helpfully and not accepted.
  { "xyzzy", { "I don't know the word \"xyzzy\"", "help" }, false },
  { "take frobozz", "I don't know the word \"frobozz\"", false },
  { "dance wildly", "I don't know the word \"dance\"", false },
  { "", "I beg your pardon?", false },
}
for i, s in ipairs(steps) do t.expect(s[1], s[2], s[3], "step " .. i) end

-- A table of cases, each from the start of the game: the commands before
-- the last set the scene; the last one's answer holds the fragments ("!"
-- absent, "=" the whole answer) and has the accepted flag.
local cases = {
  -- Empty input takes no turn.
  { { "" }, "=I beg your pardon?", false },
  -- Several commands a line; the rest is dropped after a failure.
  { { "x red key. x blue key" }, { "about the red key", "about the blue key" }, true },
  { { "x red key then x blue key" }, { "about the red key", "about the blue key" }, true },
  { { "x red key, x blue key, x table" }, { "red key", "blue key", "the table" }, true },
  { { "x red key. frobozz. x blue key" }, { "red key", "\"frobozz\"", "!blue key" }, true },
  { { "frobozz. x red key" }, { "\"frobozz\"", "!red key" }, false },
  { { "take coat. wear coat. i" }, { "Taken.", "You put on the coat.", "coat (being worn)" }, true },
  { { "save slot. one" }, "=Saved as \"slot. one\".", true },
  -- oops corrects the unknown word of the last command.
  { { "x red kye", "oops key" }, "=You see nothing special about the red key.", true },
  { { "take the red kye from box", "oops key" }, "=The red key is not in the wooden box.", true },
  { { "oops key" }, "=There is nothing to correct.", false },
  { { "x red kye", "x table", "oops key" }, "=There is nothing to correct.", false },
  -- again and g repeat the last command parsed.
  { { "x red key", "g" }, "=You see nothing special about the red key.", true },
  { { "take coat", "again" }, "=You already have the coat.", true },
  { { "g" }, "=There is nothing to repeat.", false },
  { { "take coat", "frobozz", "g" }, "=You already have the coat.", true },
  -- Orders.
  { { "kate, take the coat" }, "=Kate has better things to do.", true },
  { { "tell kate to wait" }, "=Kate has better things to do.", true },
  { { "ask woman to open the box" }, "=Kate has better things to do.", true },
  { { "kate, frobozz" }, "\"frobozz\"", false },
  { { "table, wait" }, { "nothing special about the table", "Time passes." }, true },
  -- Conversation without a topic table: default replies.
  { { "ask kate about the weather" }, "=Kate shrugs.", true },
  { { "tell kate about frobozz" }, "=Kate listens, but says nothing.", true },
  { { "a door" }, "=Kate shrugs.", true },
  { { "ask kate for the lamp" }, "=Kate doesn't give you the brass lamp.", true },
  { { "topics" }, "=You can't think of anything to talk about.", true },
  { { "ask table about door" }, "=You can only ask people.", true },
  -- Word agreement in library texts.
  { { "score" }, "=You have scored 0 out of 3 in 0 turns.", true },
  { { "z", "score" }, "=You have scored 0 out of 3 in 1 turn.", true },
  { { "1" }, "=There is nothing to choose right now.", false },
  -- Default replies of the standard verbs.
  { { "listen" }, "=You hear nothing unexpected.", true },
  { { "listen to kate" }, "=You hear nothing unexpected.", true },
  { { "smell coat" }, "=You smell nothing unexpected.", true },
  { { "taste coat" }, "=You taste nothing unexpected.", true },
  { { "touch coat" }, "=You feel nothing unexpected.", true },
  { { "touch kate" }, "=Kate might not like that.", true },
  { { "push table" }, "=The table won't budge.", true },
  { { "turn box" }, "=Nothing obvious happens.", true },
  { { "move coat" }, "=Nothing obvious happens.", true },
  { { "pull coat" }, "=Nothing happens.", true },
  { { "eat coat" }, "=That's plainly inedible.", true },
  { { "drink coat" }, "=There's nothing suitable to drink here.", true },
  { { "sleep" }, "=You aren't feeling especially drowsy.", true },
  { { "jump" }, "=You jump on the spot, fruitlessly.", true },
  { { "sing" }, "=Your singing is abominable.", true },
  { { "think" }, "=What a good idea.", true },
  { { "yes" }, "=That was a rhetorical question.", true },
  { { "no" }, "=That was a rhetorical question.", true },
  { { "attack kate" }, "=Violence isn't the answer to this one.", true },
  { { "climb table" }, "=Little is to be achieved by that.", true },
  { { "wake up" }, "=The dreadful truth is, this is not a dream.", true },
  { { "wake kate" }, "=That seems unnecessary.", true },
  { { "kiss kate" }, "=Keep your mind on the game.", true },
  { { "wave" }, "=You wave, feeling foolish.", true },
  { { "wave coat" }, "=You wave the coat, feeling foolish.", true },
  { { "fill box" }, "=There is nothing to fill it with here.", true },
  { { "empty box" }, "=You empty the wooden box.", true },
  { { "empty box", "look" }, "blue key", true },
  { { "empty box", "empty box" }, "=The wooden box is already empty.", true },
  { { "empty coat" }, "=The coat can't be emptied.", true },
  { { "tie coat to table" }, "=You would achieve nothing by this.", true },
  { { "give coat" }, "=Who do you want to give the coat to?", false },
  { { "cut coat" }, "=Cutting that up would achieve little.", true },
  { { "dig" }, "=Digging would achieve nothing here.", true },
  { { "burn coat" }, "=This dangerous act would achieve little.", true },
  { { "read coat" }, "=You see nothing special about the coat.", true },
  { { "look under table" }, "=You find nothing under the table.", true },
  { { "look behind coat" }, "=You find nothing behind the coat.", true },
  { { "search box" }, "=In the wooden box you can see a blue key.", true },
  { { "search table" }, "=On the table you can see a tin cup.", true },
  { { "search coat" }, "=You find nothing of interest.", true },
  { { "open coat" }, "=That's not something you can open.", true },
  { { "stand" }, "=You are already standing.", true },
  { { "sit on table" }, "=That's not something you can sit on.", true },
  { { "verbose" }, "=Rooms are now always described in full.", true },
  { { "brief" }, "=Rooms are now described in full the first time only.", true },
  { { "superbrief" }, "=Rooms are now never described in full.", true },
  -- The den: reading, eating, drinking, sitting, things behind others.
  { { "ne", "read sign" }, "=NO SMOKING.", true },
  { { "ne", "eat bread" }, "=(first taking the bread) You eat the bread. Not bad.", true },
  { { "ne", "eat bread", "i" }, "=You are carrying nothing.", true },
  { { "ne", "drink water" }, "=You drink the jug of water.", true },
  { { "ne", "sit on chair" }, "=You get on the chair.", true },
  { { "ne", "sit on chair", "look" }, "Den (on the chair)", true },
  { { "ne", "sit on chair", "get up" }, "=You stand up.", true },
  { { "ne", "lie on chair", "get off" }, "=You get off the chair.", true },
  { { "ne", "sit on chair", "sw" }, { "You get off the chair.", "Hall" }, true },
  { { "ne", "take letter" }, "=You can't see any such thing.", false },
  { { "ne", "look behind curtain" }, "=Behind the curtain you find a letter.", true },
  { { "ne", "look behind curtain", "take it" }, "=Taken.", true },
  { { "ne", "push mat" }, "=The mat won't budge.", true },
}
for i, c in ipairs(cases) do
  t.cmd("@restart")
  local where = "case " .. i .. " (" .. table.concat(c[1], " / ") .. ")"
  for j = 1, #c[1] - 1 do t.cmd(c[1][j]) end
  t.expect(c[1][#c[1]], c[2], c[3], where)
end
-- Empty input and a line not understood take no turn.
t.cmd("@restart")
for _, c in ipairs({ "", "frobozz", "frobozz. z" }) do t.cmd(c) end
t.expect("@status", "Turns: 0", true)

-- Links in answers are commands: each one sent back is understood.
local _, _, marked = t.cmd("take key")
local _, links = t.markup.plain(marked)
assert(#links == 2, "two links in the question")
for _, l in ipairs(links) do
  local _, ok = t.cmd(l)
  assert(ok, "the link command " .. l .. " is understood")
end
assert(parlour.error() == nil, "no engine error: " .. tostring(parlour.error()))
parlour.done()
print("story_parser: ok")
