-- The command line: text with a caret, shell-style editing keys, history
-- and Tab completion. No drawing here; the game view shows it.
--
-- The caret is a byte offset: the number of bytes before it (0 .. #text),
-- always on a character boundary.
local utf = require("utf")

local editline = {}
editline.__index = editline

local sub = string.sub

function editline.new(history)
  return setmetatable({ text = "", caret = 0, history = history or {}, hpos = nil }, editline)
end

function editline:set(text)
  self.text, self.caret = text, #text
  self.completion = nil
end

function editline:insert(s)
  s = s:gsub("[%c]", "")
  if s == "" then return end
  self.text = sub(self.text, 1, self.caret) .. s .. sub(self.text, self.caret + 1)
  self.caret = self.caret + #s
  self.completion = nil
end

local function is_space(ch) return ch == " " or ch == "\t" end

-- Start of the word before the caret (skipping spaces first).
local function word_left(text, caret)
  local i = caret
  while i > 0 and is_space(sub(text, i, i)) do i = i - 1 end
  while i > 0 and not is_space(sub(text, i, i)) do i = i - utf.prev_len(text, i) end
  return i
end

-- End of the word after the caret (skipping spaces first).
local function word_right(text, caret)
  local i = caret
  while i < #text and is_space(sub(text, i + 1, i + 1)) do i = i + 1 end
  while i < #text and not is_space(sub(text, i + 1, i + 1)) do i = i + utf.next_len(text, i + 1) end
  return i
end

function editline:delete_range(a, b)
  if b <= a then return end
  self.text = sub(self.text, 1, a) .. sub(self.text, b + 1)
  self.caret = a
end

-- Moves through the history: dir -1 older, +1 newer. The line being typed
-- is kept and comes back below the newest entry.
function editline:browse(dir)
  local h = self.history
  if #h == 0 then return end
  local pos = self.hpos or (#h + 1)
  local npos = math.max(1, math.min(#h + 1, pos + dir))
  if npos == pos then return end
  if not self.hpos then self.draft = self.text end
  self.hpos = npos
  if npos == #h + 1 then
    self.hpos = nil
    self:set(self.draft or "")
  else
    self:set(h[npos])
  end
end

-- Adds a sent line to the history (not blank, not a repeat of the last).
function editline:remember(line, max)
  local h = self.history
  if line:find("%S") and h[#h] ~= line then
    h[#h + 1] = line
    while #h > (max or 500) do table.remove(h, 1) end
  end
  self.hpos, self.draft = nil, nil
end

-- Longest common start of a and b, in whole characters.
local function common_prefix(a, b)
  local i = 1
  while i <= #a do
    local n = utf.next_len(a, i)
    if sub(a, i, i + n - 1) ~= sub(b, i, i + n - 1) then break end
    i = i + n
  end
  return sub(a, 1, i - 1)
end

-- Tab: completes the word before the caret from candidates(prefix), a
-- sorted list of words. A unique match is completed with a space after it;
-- several matches complete their common prefix, and pressing Tab again
-- cycles through them.
function editline:complete(candidates)
  local c = self.completion
  if c then
    c.index = c.index % #c.list + 1
    local word = c.list[c.index]
    self.text = sub(self.text, 1, c.start) .. word .. sub(self.text, self.caret + 1)
    self.caret = c.start + #word
    self.completion = c
    return word
  end
  local start = self.caret
  while start > 0 and not is_space(sub(self.text, start, start)) do
    start = start - utf.prev_len(self.text, start)
  end
  local prefix = sub(self.text, start + 1, self.caret)
  if prefix == "" then return nil end
  local list = candidates(prefix:lower())
  if #list == 0 then return nil end
  if #list == 1 then
    local word = list[1] .. " "
    self.text = sub(self.text, 1, start) .. word .. sub(self.text, self.caret + 1)
    self.caret = start + #word
    return list[1]
  end
  local common = list[1]
  for i = 2, #list do common = common_prefix(common, list[i]) end
  if #common > #prefix then
    self.text = sub(self.text, 1, start) .. common .. sub(self.text, self.caret + 1)
    self.caret = start + #common
  end
  self.completion = { start = start, list = list, index = 0 }
  return nil, list
end

-- Handles one key press. mods: { ctrl = bool, shift = bool, alt = bool }.
-- Returns "submit" (Enter), true (handled) or false (not an editing key).
function editline:key(name, mods)
  local ctrl = mods and mods.ctrl
  local text, caret = self.text, self.caret
  if name ~= "tab" then self.completion = nil end
  if name == "return" or name == "keypad enter" then
    return "submit"
  elseif name == "left" then
    self.caret = ctrl and word_left(text, caret) or caret - utf.prev_len(text, caret)
  elseif name == "right" then
    self.caret = ctrl and word_right(text, caret) or caret + utf.next_len(text, caret + 1)
  elseif name == "home" or (ctrl and name == "a") then
    self.caret = 0
  elseif name == "end" or (ctrl and name == "e") then
    self.caret = #text
  elseif name == "backspace" then
    if ctrl then self:delete_range(word_left(text, caret), caret)
    else self:delete_range(caret - utf.prev_len(text, caret), caret) end
  elseif name == "delete" then
    if ctrl then self:delete_range(caret, word_right(text, caret))
    else self:delete_range(caret, caret + utf.next_len(text, caret + 1)) end
  elseif ctrl and name == "u" then
    self:delete_range(0, caret)
  elseif ctrl and name == "k" then
    self:delete_range(caret, #text)
  elseif ctrl and name == "w" then
    self:delete_range(word_left(text, caret), caret)
  elseif name == "up" then
    self:browse(-1)
  elseif name == "down" then
    self:browse(1)
  else
    return false
  end
  return true
end

return editline
