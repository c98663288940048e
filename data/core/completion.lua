-- The words Tab completes from: those the game understands (its
-- vocabulary, when the story library tells it), every word the story has
-- shown this session, and the usual verbs. No drawing here.
local markup = require("markup")

local completion = {}
local C = {}
C.__index = C

-- Words offered for every game.
local VERBS = {
  "look", "examine", "take", "drop", "put", "open", "close", "lock", "unlock", "wear", "remove",
  "switch", "go", "enter", "exit", "inventory", "talk", "give", "show", "wait", "again", "undo",
  "save", "restore", "restart", "help", "about", "north", "south", "east", "west", "northeast",
  "northwest", "southeast", "southwest", "up", "down", "in", "out", "with", "on", "off", "the", "all",
}

-- Bounds what a game can make the player keep: a game that prints endless
-- new words stops adding to the list there.
local MAX_WORDS = 20000
local MAX_WORD_BYTES = 40

function completion.new()
  local c = setmetatable({ words = {}, count = 0 }, C)
  for _, w in ipairs(VERBS) do c:add(w) end
  return c
end

-- Adds one word (lower case, two characters at least).
function C:add(word)
  if type(word) ~= "string" or #word < 2 or #word > MAX_WORD_BYTES or self.words[word] then return end
  if self.count >= MAX_WORDS then return end
  self.words[word] = true
  self.count = self.count + 1
end

-- The words of a marked-up text, as a player would type them.
function completion.words_of(text)
  local list = {}
  for word in markup.plain(text):lower():gmatch("[%w\128-\255']+") do
    word = word:gsub("^'+", ""):gsub("'+$", "")
    if #word > 1 then list[#list + 1] = word end
  end
  return list
end

-- Learns the words of a text the story showed.
function C:learn(text)
  for _, w in ipairs(completion.words_of(text)) do self:add(w) end
end

-- Learns the game's vocabulary: a text of words separated by spaces or
-- line breaks (the story library's answer to @words).
function C:vocabulary(text)
  for word in tostring(text or ""):lower():gmatch("%S+") do self:add(word) end
end

-- The words that begin with prefix (lower case) and are longer, sorted.
function C:candidates(prefix)
  local list = {}
  for w in pairs(self.words) do
    if #w > #prefix and w:sub(1, #prefix) == prefix then list[#list + 1] = w end
  end
  table.sort(list)
  return list
end

return completion
