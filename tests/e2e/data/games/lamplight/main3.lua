plume.game{
  title = "Lamplight", author = "The Test Suite",
  intro = "{b:Lamplight}\nA test of the front end. Try {a:north}, {a:take lamp}, {a:talk}, {a:long}, {a:crash}.",
  start = { room = "hall", lamp = false, turns = 0 },
  rooms = {
    hall = { name = "Hall", desc = "A dusty hall. The {a:north|north door} is open." },
    study = { name = "Study", desc = "A small study full of books. The {a:south|way back} leads south." },
  },
  command = function(cmd, s)
    if cmd == "north" or cmd == "n" then
      if s.room ~= "hall" then return nil end
      s.room = "study"
      return "{h:Study}\nA small study full of books. The {a:south|way back} leads south."
    elseif cmd == "south" or cmd == "s" then
      if s.room ~= "study" then return nil end
      s.room = "hall"
      return "{h:Hall}\nA dusty hall."
    elseif cmd == "take lamp" then
      if s.lamp or s.room ~= "hall" then return nil end
      s.lamp = true
      return "You take the {i:brass} lamp."
    elseif cmd == "talk" then
      return "The owl blinks.\n1. {a:ask owl about lamp|Ask about the lamp}\n2. {a:ask owl about door|Ask about the door}\n3. {a:bye|Leave}"
    elseif cmd == "ask owl about lamp" then return "“It is brass,” says the owl."
    elseif cmd == "ask owl about door" then return "“It opens,” says the owl."
    elseif cmd == "bye" then return "The owl looks away."
    elseif cmd == "long" then
      local t = {}
      for i = 1, 60 do t[i] = "Paragraph " .. i .. " of a very long answer that goes on and on." end
      return table.concat(t, "\n\n")
    elseif cmd == "picture" then
      return "A sketch: {img:picture.png|red and green halves}\nA map: {img:missing.png|a map of the hall}\nNot allowed: {img:../broken/main3.lua|outside}"
    elseif cmd == "crash" then
      error("the owl bit the wires")
    end
  end,
}
