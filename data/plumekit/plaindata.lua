-- Plain data as Lua table text, the one file format of saves, settings,
-- per-game state and the library index: tables with string and number
-- keys, strings, numbers and booleans. The reader is a parser of exactly
-- that subset: nothing in a file is compiled or run, so a hostile file can
-- neither call anything nor loop. Loaded by the story kit (in the engine)
-- and by the front end (through require).
local plaindata = {}

-- Deeper tables are refused on writing and on reading: they bound the
-- recursion whatever a game or a file holds (a table that holds itself).
-- Above the game state's own bound (savestate.lua), so that a save
-- document around the deepest state still reads back.
plaindata.MAX_DEPTH = 100
-- Larger texts are refused before reading; callers reading files read at
-- most one byte more than this.
plaindata.MAX_BYTES = 8 * 1024 * 1024

local MAX_DEPTH = plaindata.MAX_DEPTH
local byte, sub, find, match, format = string.byte, string.sub, string.find, string.match, string.format

local keywords = {}
for w in ([[and break do else elseif end false for function goto if in local nil not or
  repeat return then true until while]]):gmatch("%a+") do keywords[w] = true end

local function is_key(k)
  local t = type(k)
  return t == "string" or (t == "number" and k == k and k ~= math.huge and k ~= -math.huge)
end

local function is_value(v)
  local t = type(v)
  return t == "string" or t == "number" or t == "boolean" or t == "table"
end

-- Writing ------------------------------------------------------------------

-- Control bytes as escapes; other bytes (UTF-8 included) as they are.
local function quote(s)
  return '"' .. s:gsub('[%c"\\]', function(c)
    if c == "\n" then return "\\n" end
    if c == "\t" then return "\\t" end
    if c == '"' or c == "\\" then return "\\" .. c end
    return format("\\%03d", byte(c))
  end) .. '"'
end

local function number_text(v)
  if v ~= v then return "0" end   -- NaN has no text form
  if v == math.huge then return "1e999" end
  if v == -math.huge then return "-1e999" end
  if v == math.floor(v) and math.abs(v) < 2 ^ 53 then return format("%d", v) end
  return format("%.17g", v)
end

-- Numbers first, then strings, each in order: the text of the same value
-- is always the same, so files diff well.
local function sorted_keys(t)
  local keys = {}
  for k, v in pairs(t) do
    if is_key(k) and is_value(v) then keys[#keys + 1] = k end
  end
  table.sort(keys, function(a, b)
    local ta, tb = type(a), type(b)
    if ta ~= tb then return ta == "number" end
    return a < b
  end)
  return keys
end

local write_value

local function write_key(out, k)
  if type(k) == "string" and match(k, "^[%a_][%w_]*$") and not keywords[k] then
    out[#out + 1] = k
  else
    out[#out + 1] = "["
    write_value(out, k, "", 0)
    out[#out + 1] = "]"
  end
end

write_value = function(out, v, indent, depth)
  local t = type(v)
  if t == "string" then out[#out + 1] = quote(v)
  elseif t == "number" then out[#out + 1] = number_text(v)
  elseif t == "boolean" then out[#out + 1] = tostring(v)
  elseif t == "table" then
    if depth >= MAX_DEPTH then error({ write_error = "tables nested too deep (a table that holds itself?)" }) end
    local keys = sorted_keys(v)
    if #keys == 0 then out[#out + 1] = "{}" return end
    out[#out + 1] = "{\n"
    local inner = indent .. "  "
    for _, k in ipairs(keys) do
      out[#out + 1] = inner
      write_key(out, k)
      out[#out + 1] = " = "
      write_value(out, v[k], inner, depth + 1)
      out[#out + 1] = ",\n"
    end
    out[#out + 1] = indent .. "}"
  else
    out[#out + 1] = "false"
  end
end

-- The text of v. Functions, userdata and threads inside tables are left
-- out (and keys that are neither strings nor numbers). Returns the text,
-- or nil and a reason when the tables nest too deep.
function plaindata.write(v)
  local out = {}
  local ok, err = pcall(write_value, out, v, "", 0)
  if ok then return table.concat(out) end
  if type(err) == "table" and err.write_error then return nil, err.write_error end
  error(err, 0)
end

-- Reading ------------------------------------------------------------------

local escapes = { n = "\n", t = "\t", r = "\r", a = "\a", b = "\b", f = "\f", v = "\v",
  ["\\"] = "\\", ['"'] = '"', ["'"] = "'", ["\n"] = "\n" }

local B_NEWLINE, B_DASH = byte("\n"), byte("-")

-- A reader over one text: pos is the next byte, line counts for messages.
local function reader(text)
  local r = { pos = 1, line = 1 }
  local n = #text

  local function fail(msg)
    error({ parse_error = "line " .. r.line .. ": " .. msg }, 0)
  end

  local function skip_space()
    local pos = r.pos
    while pos <= n do
      local c = byte(text, pos)
      if c == B_NEWLINE then r.line = r.line + 1 pos = pos + 1
      elseif c == 32 or (c >= 9 and c <= 13) then pos = pos + 1
      elseif c == B_DASH and byte(text, pos + 1) == B_DASH then
        -- A comment to the end of the line ("--[[" blocks are not data).
        if match(text, "^%-%-%[=*%[", pos) then r.pos = pos fail("block comments are not plain data") end
        pos = find(text, "\n", pos, true) or n + 1
      else break end
    end
    r.pos = pos
  end

  local function peek()
    skip_space()
    return sub(text, r.pos, r.pos)
  end

  local function read_string(q)
    local pos = r.pos + 1
    local buf = {}
    local stops = q == '"' and '["\\\n]' or "['\\\n]"
    while true do
      local stop = find(text, stops, pos)
      if not stop then fail("unfinished string") end
      buf[#buf + 1] = sub(text, pos, stop - 1)
      local c = sub(text, stop, stop)
      if c == q then pos = stop + 1 break end
      if c == "\n" then fail("unfinished string") end
      local e = sub(text, stop + 1, stop + 1)
      local digits = match(text, "^%d%d?%d?", stop + 1)
      if digits then
        local code = tonumber(digits)
        if code > 255 then fail("escape too large") end
        buf[#buf + 1] = string.char(code)
        pos = stop + 1 + #digits
      elseif escapes[e] then
        if e == "\n" then r.line = r.line + 1 end
        buf[#buf + 1] = escapes[e]
        pos = stop + 2
      else
        fail("bad escape in a string")
      end
    end
    r.pos = pos
    return table.concat(buf)
  end

  local function read_number()
    local pos = r.pos
    local s = match(text, "^%-?0[xX]%x+", pos) or match(text, "^%-?%d*%.?%d*[eE][%+%-]?%d+", pos)
      or match(text, "^%-?%d*%.?%d*", pos)
    local v = tonumber(s)
    if not v then fail("malformed number") end
    r.pos = pos + #s
    return v
  end

  local read_value

  local function expect(c, what)
    if peek() ~= c then fail(what) end
    r.pos = r.pos + 1
  end

  local function read_table(depth)
    if depth > MAX_DEPTH then fail("tables nested too deep") end
    r.pos = r.pos + 1
    local t, index = {}, 1
    while true do
      local c = peek()
      if c == "}" then r.pos = r.pos + 1 return t end
      local key
      if c == "[" then
        r.pos = r.pos + 1
        key = read_value(depth)
        if not is_key(key) then fail("a key must be a string or a number") end
        expect("]", "']' expected")
        expect("=", "'=' expected")
      else
        local name = match(text, "^[%a_][%w_]*", r.pos)
        if name and not keywords[name] and match(text, "^%s*=", r.pos + #name) then
          r.pos = r.pos + #name
          expect("=", "'=' expected")
          key = name
        else
          key = index
          index = index + 1
        end
      end
      t[key] = read_value(depth)
      c = peek()
      if c == "," or c == ";" then r.pos = r.pos + 1
      elseif c ~= "}" then fail("',' or '}' expected") end
    end
  end

  read_value = function(depth)
    local c = peek()
    if c == "{" then return read_table(depth + 1) end
    if c == '"' or c == "'" then return read_string(c) end
    if find(c, "^[%d%.%-]") then return read_number() end
    local word = match(text, "^[%a_][%w_]*", r.pos)
    if word == "true" then r.pos = r.pos + 4 return true end
    if word == "false" then r.pos = r.pos + 5 return false end
    if word then fail("'" .. word .. "' is not plain data") end
    if c == "" then fail("value expected") end
    fail("'" .. c .. "' is not plain data")
  end

  function r.document()
    if byte(text, 1) == 27 then fail("a compiled chunk is not plain data") end
    skip_space()
    if match(text, "^return[^%w_]", r.pos) or match(text, "^return$", r.pos) then r.pos = r.pos + 6 end
    local v = read_value(0)
    skip_space()
    if r.pos <= n then fail("'" .. sub(text, r.pos, r.pos + 9) .. "' after the data") end
    return v
  end

  return r
end

-- Reads text holding `[return] VALUE` (comments allowed). Returns the
-- value, or nil and a message naming the line.
function plaindata.read(text)
  if type(text) ~= "string" then return nil, "no data" end
  if #text > plaindata.MAX_BYTES then return nil, "too large to be a data file" end
  local ok, result = pcall(reader(text).document)
  if ok then return result end
  if type(result) == "table" and result.parse_error then return nil, result.parse_error end
  return nil, tostring(result)
end

return plaindata
