-- Stand-in for the plume3 library in the engine tests. It records what the
-- engine runs in LOG, and its iface:cmd runs each command as Lua text and
-- answers with that text's results, so a test controls both the answer
-- and the status: "return 'hi', false".
LOG = { "plume3" }

plume = {}
function plume:init()
  LOG[#LOG + 1] = self == plume and "plume:init" or "plume:init without self"
end

iface = {}
function iface:cmd(text)
  assert(self == iface, "iface:cmd is called as a method")
  return assert(loadstring(text, "=command"))()
end
