-- Stand-in for the plume2 library in the engine tests; the same as the
-- plume3 one apart from its name in LOG.
LOG = { "plume2" }

plume = {}
function plume:init()
  LOG[#LOG + 1] = self == plume and "plume:init" or "plume:init without self"
end

iface = {}
function iface:cmd(text)
  assert(self == iface, "iface:cmd is called as a method")
  return assert(loadstring(text, "=command"))()
end
