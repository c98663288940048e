-- Fonts: the DejaVu families in their four faces, opened at the size the
-- settings ask for (times SCALE and the Ctrl+plus/minus zoom), with a
-- width cache per face so wrapping measures each word once.
local typeface = {}

typeface.dirs = { "/usr/share/fonts/truetype/dejavu" }

local FILES = {
  serif = { "DejaVuSerif.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-BoldItalic.ttf" },
  sans = { "DejaVuSans.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf" },
  mono = { "DejaVuSansMono.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-BoldOblique.ttf" },
}

local function find_file(name)
  for _, d in ipairs(typeface.dirs) do
    local p = d .. "/" .. name
    local f = io.open(p, "rb")
    if f then f:close() return p end
  end
end

-- Faces for the characters a theme's face lacks, tried in this order:
-- DejaVu Sans (symbols, many emoji in black and white), then CJK. Only
-- installed files are used; they open when a character first needs them.
typeface.fallbacks = {
  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
  "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
  "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
}
local installed_fallbacks
local function chain_for(path)
  if not installed_fallbacks then
    installed_fallbacks = {}
    for _, p in ipairs(typeface.fallbacks) do
      local f = io.open(p, "rb")
      if f then f:close() installed_fallbacks[#installed_fallbacks + 1] = p end
    end
  end
  local chain = { path }
  for _, p in ipairs(installed_fallbacks) do
    if p ~= path then chain[#chain + 1] = p end
  end
  return chain
end

-- Opens one face; a missing italic or bold file falls back to the regular
-- one of the family, then to any DejaVu face, so text always shows.
local opened = {}
local function open_font(family, variant, size)
  local key = family .. "/" .. variant .. "/" .. size
  if opened[key] ~= nil then return opened[key] or nil end
  local tries = { FILES[family][variant], FILES[family][1], FILES.sans[1], FILES.serif[1] }
  for _, name in ipairs(tries) do
    local path = find_file(name)
    local font = path and gfx.font(chain_for(path), size)
    if font then opened[key] = font return font end
  end
  opened[key] = false
end

-- A face: a font, its line height and a measuring cache.
local face_mt = {}
face_mt.__index = face_mt
function face_mt:width(text)
  local w = self.cache[text]
  if not w then
    w = self.font:size(text) or 0
    self.count = self.count + 1
    if self.count > 20000 then self.cache, self.count = {}, 0 end
    self.cache[text] = w
  end
  return w
end

local function new_face(font)
  local _, h = font:size("Mg")
  return setmetatable({ font = font, height = h or 1, cache = {}, count = 0 }, face_mt)
end

-- A face set for a family and a pixel size: get(style, heading) as the
-- text layout expects (style bit 1 italic, bit 2 bold; headings bold and
-- larger), and leading, what a face's height is multiplied by for the
-- distance between lines, so that lines lie spacing times the size apart
-- (1 when not given: as tight as the font). Returns nil when no font can
-- be opened at all.
function typeface.set(family, size, spacing)
  if not FILES[family] then family = "serif" end
  size = math.max(6, math.floor(size + 0.5))
  local regular = open_font(family, 1, size)
  if not regular then return nil end
  -- The other styles and the heading face are opened when first drawn or
  -- measured: a screen that shows no italic never opens it. Each falls
  -- back as open_font does, at worst to the regular face.
  local faces = setmetatable({ new_face(regular) }, { __index = function(t, v)
    if type(v) ~= "number" or v < 2 or v > 4 then return nil end
    local face = new_face(open_font(family, v, size) or regular)
    rawset(t, v, face)
    return face
  end })
  local leading = math.max(1, (spacing or 0) * size / faces[1].height)
  local set = setmetatable({ family = family, size = size, faces = faces, leading = leading }, { __index = function(t, k)
    if k ~= "heading_face" then return nil end
    local hf = open_font(family, 3, math.floor(size * 1.3 + 0.5))
    local heading = hf and new_face(hf) or faces[3]
    rawset(t, k, heading)
    return heading
  end })
  function set:get(style, is_heading)
    if is_heading then return self.heading_face end
    return faces[(style % 4) + 1]
  end
  return set
end

-- Drops fonts no longer in use (after a size change), keeping the rest.
function typeface.forget(keep)
  local live = {}
  for _, set in ipairs(keep) do
    -- Only the faces opened so far (the rest are opened when wanted).
    for v = 1, 4 do
      local f = rawget(set.faces, v)
      if f then live[f.font] = true end
    end
    local heading = rawget(set, "heading_face")
    if heading then live[heading.font] = true end
  end
  for k, f in pairs(opened) do
    if f and not live[f] then opened[k] = nil end
  end
end

return typeface
