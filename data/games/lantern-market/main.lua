-- The Lantern Market: a short plume2 hypertext story. Three coins, one
-- night, and a light to bring home.
plume.game{
  title = "The Lantern Market",
  author = "The Lanternix authors",
  version = "1.0",
  start = "gate",
  max_score = 3,
  intro = "Once a year the lantern market opens in the old square, for one night only. " ..
    "Your grandmother pressed three coins into your hand: \"Bring home a spark,\" she said, \"and we'll have light all winter.\"",
}

local v = game.vars
v.coins = 3

local function purse()
  if v.coins == 0 then return "Your purse is empty." end
  return "You have " .. v.coins .. (v.coins == 1 and " coin" or " coins") .. " left."
end

local function pay(n) v.coins = v.coins - n end

passage{ id = "gate", title = "The Gate",
  text = "An arch of paper lanterns marks the way into the market. Music drifts out, and the smell of roasting chestnuts.",
  choices = {
    { "Read the sign by the arch", "sign", once = true },
    { "Go in", "lane" },
  },
}

passage{ id = "sign", title = "The Sign",
  text = "The letters are painted in gold: {i:Bring what you have. Leave with what you need.}",
  choices = { { "Go in", "lane" } },
}

passage{ id = "lane", title = "The Lantern Lane",
  text = function()
    local first = plume.visits("lane") == 1
    return (first and "Stalls line both sides of the lane, each lit by a different colour of lantern. "
      or "You are back in the middle of the lane. ") .. purse()
  end,
  choices = {
    { "Visit the fruit seller", "fruit" },
    { "Visit the map seller", "maps" },
    { "Visit the ribbon stall", "ribbons" },
    { "Sit with the fortune teller", "fortune", when = function() return v.coins >= 1 and not v.fortune end },
    { "Follow the map into the alleys", "alley", when = function() return v.map end },
    { "Give up and go home", "home_early" },
  },
}

passage{ id = "fruit", title = "The Fruit Seller",
  text = function()
    if v.peach then return "The fruit seller waves. \"Enjoy that peach.\"" end
    return "Pyramids of fruit glow under green lanterns. The seller holds up a pale peach that shines faintly. " ..
      "\"Moon-peach. One coin.\""
  end,
  choices = {
    { "Buy the moon-peach", "fruit_bought", when = function() return not v.peach and v.coins >= 1 end,
      run = function() pay(1); v.peach = true end },
    { "Back to the lane", "lane" },
  },
}

passage{ id = "fruit_bought", title = "A Moon-Peach",
  text = function() return "The peach is cool in your hand and smells of summer nights. " .. purse() end,
  choices = { { "Back to the lane", "lane" } },
}

passage{ id = "maps", title = "The Map Seller",
  text = function()
    if v.map then return "The map seller is busy with someone else." end
    return "An old man sits among rolls of paper. \"Maps of the market,\" he says. \"Even the parts that move. Two coins.\""
  end,
  choices = {
    { "Buy a map", "map_bought", when = function() return not v.map and v.coins >= 2 end,
      run = function() pay(2); v.map = true end },
    { "Ask if he would take something else", "map_haggle", when = function() return not v.map end, once = true },
    { "Back to the lane", "lane" },
  },
}

passage{ id = "map_haggle", title = "The Map Seller",
  text = "He strokes his beard. \"I have not tasted a moon-peach in years,\" he says. \"For one of those, a map.\"",
  choices = {
    { "Give him the moon-peach", "map_traded", when = function() return v.peach end,
      run = function() v.peach = false; v.map = true; plume.award("trade", 1) end },
    { "Back to the lane", "lane" },
  },
}

passage{ id = "map_bought", title = "A Map",
  text = function() return "The map is warm, and its lines shift when you are not looking straight at them. " .. purse() end,
  choices = { { "Back to the lane", "lane" } },
}

passage{ id = "map_traded", title = "A Fair Trade",
  text = "He bites into the peach and closes his eyes. Then he hands you a map whose lines shift when you are not looking " ..
    "straight at them. \"The lantern maker is in the alleys,\" he says. \"Mind the fox.\"",
  choices = { { "Back to the lane", "lane" } },
}

passage{ id = "ribbons", title = "The Ribbon Stall",
  text = function()
    if v.ribbon then return "The ribbon seller smiles at the red ribbon in your hand." end
    return "Ribbons of every colour flutter from poles. A red one catches your eye. \"One coin,\" says the seller."
  end,
  choices = {
    { "Buy the red ribbon", "ribbon_bought", when = function() return not v.ribbon and v.coins >= 1 end,
      run = function() pay(1); v.ribbon = true end },
    { "Back to the lane", "lane" },
  },
}

passage{ id = "ribbon_bought", title = "A Red Ribbon",
  text = function() return "You wind the ribbon round your wrist. " .. purse() end,
  choices = { { "Back to the lane", "lane" } },
}

passage{ id = "fortune", title = "The Fortune Teller",
  text = "A woman in a shawl of tiny mirrors takes your hand. \"A fox guards the way to what you seek,\" she says. " ..
    "\"Foxes love red.\" Then she holds out her palm for a coin.",
  choices = {
    { "Pay her", "lane", run = function() pay(1); v.fortune = true end },
    { "Slip away without paying", "fortune_flee" },
  },
}

passage{ id = "fortune_flee", title = "Running",
  text = "You pull your hand free and run. Behind you the mirrors flash, and you have the feeling your luck has turned.",
  on = { enter = function() v.unlucky = true end },
  choices = { { "Catch your breath in the lane", "lane" } },
}

passage{ id = "alley", title = "The Alleys",
  text = function()
    if v.fox_friend then return "The alleys twist, but the fox trots ahead of you, tail high." end
    return "The map leads you into narrow alleys where the lanterns are few. A fox sits across the path, " ..
      "eyes bright, and does not move."
  end,
  choices = {
    { "Tie the red ribbon round the fox's neck", "fox_friend", when = function() return v.ribbon and not v.fox_friend end,
      run = function() v.ribbon = false; v.fox_friend = true; plume.award("fox", 1) end },
    { "Try to step past the fox", "fox_blocks", when = function() return not v.fox_friend end },
    { "Follow the fox", "maker", when = function() return v.fox_friend end },
    { "Go back to the lane", "lane" },
  },
}

passage{ id = "fox_blocks", title = "The Fox",
  text = "The fox rises, and suddenly it is much larger than a fox should be. You step back. It sits down again.",
  choices = { { "Back", "alley" } },
}

passage{ id = "fox_friend", title = "The Fox",
  text = "The fox sniffs the ribbon, then lets you tie it. It shakes itself, pleased, and trots off down the alley, " ..
    "looking back to see if you follow.",
  choices = { { "Follow the fox", "maker" } },
}

passage{ id = "maker", title = "The Lantern Maker",
  text = function()
    return "At the end of the alley is a tent of patched silk. Inside, an old woman sits among a hundred unlit lanterns. " ..
      "\"A spark?\" she asks. \"One coin.\" " .. purse()
  end,
  choices = {
    { "Pay for a spark", "spark", when = function() return v.coins >= 1 end,
      run = function() pay(1); plume.award("spark", 1) end },
    { "Tell her you have no money left", "maker_story", when = function() return v.coins == 0 end },
  },
}

passage{ id = "maker_story", title = "The Lantern Maker",
  text = "She looks at you for a long moment. \"Then you must go home as you came,\" she says, not unkindly.",
  choices = { { "Walk home", "home_early" } },
}

passage{ id = "spark", title = "The Spark",
  text = "She opens a tiny glass lantern, breathes on a wick, and a spark no bigger than a seed wakes inside. " ..
    "It is warm through the glass.",
  choices = { { "Carry it home", "home" } },
}

passage{ id = "home", title = "Home",
  ending = true,
  text = "Your grandmother sets the little lantern in the window. The spark grows until the whole room is gold, " ..
    "and outside the first snow begins to fall. {b:You brought the light home.}",
}

passage{ id = "home_early", title = "Home",
  ending = true,
  text = "You walk home through the dark streets with empty hands. The market lights fade behind you. " ..
    "Perhaps next year.",
}
