-- What the machine printed, as the front end shows it: the lower window's
-- runs as marked-up text (bold and italic kept), the upper window's first
-- row (or, in versions 1 to 3, the status line) as the status bar, and
-- its other rows as a fixed-width block.
local markup = ...
local esc, tag = markup.esc, markup.tag
local concat = table.concat

local screen = {}

local BOLD, ITALIC, INPUT = 2, 4, 16

-- One run's text in markup, a line at a time: a tag never spans a line
-- break, so a paragraph break inside a styled run stays one.
local function styled(run)
  local text = run.text
  local t = run.style or 0
  if t % (2 * INPUT) >= INPUT then return nil end -- the player's own command
  if t % (2 * BOLD) < BOLD and t % (2 * ITALIC) < ITALIC then return esc(text) end
  local out = {}
  for piece, newline in text:gmatch("([^\n]*)(\n?)") do
    if piece ~= "" then
      local m = esc(piece)
      if t % (2 * ITALIC) >= ITALIC then m = tag("i", m) end
      if t % (2 * BOLD) >= BOLD then m = tag("b", m) end
      out[#out + 1] = m
    end
    out[#out + 1] = newline
  end
  return concat(out)
end

-- The answer text of the lower window's runs: leading blank lines gone,
-- and the prompt at its end (the front end shows its own) when the story
-- waits for a line.
function screen.answer(output, waits_for_line)
  local parts = {}
  for _, run in ipairs(output.runs or {}) do
    local s = styled(run)
    if s then parts[#parts + 1] = s end
  end
  local text = concat(parts):gsub("\r", "")
  text = text:gsub("^%s*\n", "")
  if waits_for_line then text = text:gsub("\n?%s*>%s*$", "") end
  return (text:gsub("%s+$", ""))
end

-- The plain text of a row of the upper window.
local function row_text(row)
  local parts = {}
  for _, run in ipairs(row or {}) do parts[#parts + 1] = run.text end
  return (concat(parts):gsub("%s+$", ""))
end

-- The status bar: the version 1-3 status line, or the first row of the
-- upper window with its columns of spaces narrowed.
function screen.status(version, status, rows)
  if version <= 3 then
    if not status then return "" end
    local right
    if status.time then
      right = string.format("%d:%02d", status.hours or 0, status.minutes or 0)
    else
      right = "Score: " .. (status.score or 0) .. "    Moves: " .. (status.moves or 0)
    end
    return status.location .. "    " .. right
  end
  local first = rows and rows[1] and row_text(rows[1]) or ""
  return (first:gsub("^%s+", ""):gsub("%s%s%s+", "    "))
end

-- The rows of the block under the status bar: every row of the upper
-- window in versions 1 to 3 (the status line is the machine's own), the
-- rows after the first later. Trailing empty rows are dropped.
function screen.block(version, rows)
  local lines = {}
  for i = version <= 3 and 1 or 2, #(rows or {}) do lines[#lines + 1] = row_text(rows[i]) end
  while #lines > 0 and lines[#lines]:match("^%s*$") do lines[#lines] = nil end
  return lines
end

return screen
