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
