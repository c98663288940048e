-- The Last Light: a short plume3 game. The lighthouse lamp has gone out on
-- a stormy night and a ship is coming in.
plume.game{
  title = "The Last Light",
  author = "The Lanternix authors",
  version = "1.0",
  start = "shore",
  max_score = 10,
  intro = "The storm came in at dusk. From the shore path you can see the lighthouse on its rock, " ..
    "and for the first time in forty years its lamp is dark.",
  help = "Find out why the light is out, and light it again before a ship comes to grief on the rocks.",
}

-- Outside --------------------------------------------------------------------

room{ id = "shore", name = "Shore Path",
  desc = "A path of crushed shells runs along the top of the beach. Rain drives in from the sea. " ..
    "The keeper's cottage lies to the west, the boathouse to the east, and the lighthouse stands " ..
    "to the north at the end of a short causeway.",
  exits = { w = "cottage", e = "boathouse", n = "base", s = "The sea is that way, and it is in no mood for visitors." },
  scenery = { { "shells path", "Crushed white shells, gleaming wet." } },
}

room{ id = "jetty", name = "Jetty",
  desc = "Planks slick with spray run out over the water. The boathouse is back to the west.",
  exits = { w = "boathouse" },
  scenery = { { "planks", "Old, but sound." } },
}

obj{ id = "gull", name = "herring gull", words = "gull bird", loc = "jetty", scenery = true,
  desc = function() return shuffle("gull", {
    "The gull glares at you as if the storm were your fault.",
    "The gull shifts from foot to foot, feathers flattened by the wind.",
    "The gull opens its beak, thinks better of it, and says nothing.",
  }) end,
  on = { take = "The gull hops out of reach, unimpressed." },
}

room{ id = "base", name = "Foot of the Lighthouse",
  desc = "The tower rises white into the rain, its top lost in low cloud. An iron door is set into " ..
    "its base. The causeway leads back south to the shore.",
  exits = { s = "shore", n = { to = "stair", door = "iron_door" }, ["in"] = { to = "stair", door = "iron_door", hidden = true } },
}

door{ id = "iron_door", name = "iron door", words = "door", between = { "base", "stair" },
  locked = true, key = "iron_key",
  desc = "A heavy door of iron, painted white long ago. There is a large keyhole.",
  after = { unlock = function() plume.award("door", 1); return "The lock turns with a groan." end },
}

-- The cottage ------------------------------------------------------------------

room{ id = "cottage", name = "Keeper's Cottage",
  desc = "A low room that smells of peat smoke and tar. A fire burns in the grate, and a dresser " ..
    "stands against the wall. The door out is to the east.",
  exits = { e = "shore", out = "shore" },
  scenery = { { "fire grate peat", "The fire is low but warm." } },
}

npc{ id = "maren", name = "Maren", proper = true, words = "keeper old woman", loc = "cottage",
  talk = "maren_talk",
  desc = "The old keeper sits by the fire with her left leg splinted straight out in front of her.",
  here = "Maren, the keeper, sits by the fire with her leg splinted.",
  on = { give = function(self, act)
    if act.noun.id == "lantern" then return "\"Keep it,\" says Maren. \"You'll need it more than me.\"" end
  end },
  -- Asked directly, she answers the same questions as in conversation.
  topics = {
    { "key tower door", "\"In the tackle box in the boathouse. Take the lantern: it's black as pitch in there.\"",
      suggest = "the tower key" },
    { "fuel paraffin oil", function()
        game.vars.knows_fuel = true
        return "\"Paraffin's in the store room at the foot of the stair.\""
      end, suggest = "fuel" },
    { "matches match", "\"In the dresser drawer.\"", suggest = "matches" },
    { "leg accident fall", "\"Went on the stair. Heard the bone go.\" She winces.", suggest = "her leg" },
    { "ship ships", "\"If there's one out there tonight, God help it.\"" },
  },
  unknown = "Maren shakes her head. \"Ask me something useful.\"",
}

dialog{ id = "maren_talk", nodes = {
  start = {
    text = function()
      if game.vars.talked then return "Maren looks up. \"Well?\"" end
      game.vars.talked = true
      return "Maren looks up. \"The light's out,\" she says. \"Of all the nights.\""
    end,
    choices = {
      { "Ask what happened", go = "what", once = true },
      { "Ask about the tower key", go = "key", once = true },
      { "Ask about fuel for the lamp", go = "fuel", once = true },
      { "Ask how to light the lamp", go = "light", once = true, when = function() return game.vars.knows_fuel end },
      { "Promise to light the lamp", go = false, reply = "\"Then go,\" she says. \"And mind the stair.\"" },
    },
  },
  what = { text = "\"The wick burned dry at six. I was coming down for paraffin when my foot went on the stair. " ..
    "Heard the bone go.\" She winces. \"You'll have to do it.\"",
    choices = { { "Ask something else", go = "start" } } },
  key = { text = "\"Dropped it in the tackle box in the boathouse when I went for a line. It's black as pitch " ..
    "in there, mind. Take the storm lantern; the matches are in the dresser drawer.\"",
    choices = { { "Ask something else", go = "start" } } },
  fuel = { text = function()
      game.vars.knows_fuel = true
      return "\"Paraffin's in the store room at the foot of the stair. Pour a can into the lamp's reservoir.\""
    end,
    choices = { { "Ask something else", go = "start" } } },
  light = { text = "\"Fill it, then put a match to the wick. It'll do the rest.\"",
    choices = { { "Ask something else", go = "start" } } },
} }

obj{ id = "dresser", name = "dresser", words = "drawer", loc = "cottage", container = true, openable = true,
  open = false, fixed = true,
  desc = "A dark wooden dresser with a single wide drawer." }

obj{ id = "matches", name = "box of matches", words = "matchbox matches box", loc = "dresser",
  desc = "A small box of storm matches." }

obj{ id = "lantern", name = "storm lantern", words = "lantern lamp", loc = "cottage", lit = false,
  initial = "A storm lantern hangs from a hook by the door.",
  desc = "A brass storm lantern with a glass chimney.",
  on = { switch_on = function()
    if not has("matches") then return "You have nothing to light it with." end
  end },
  after = { switch_on = function(self) return "You strike a match and light the lantern. It burns with a steady yellow flame." end },
}

-- The boathouse ----------------------------------------------------------------

room{ id = "boathouse", name = "Boathouse", dark = true,
  desc = "Nets hang from the rafters above an upturned rowing boat. A tackle box sits on a shelf. " ..
    "The shore path is to the west and the jetty to the east.",
  exits = { w = "shore", e = "jetty" },
  scenery = { { "nets rafters", "Tangled nets, stiff with salt." },
              { "rowing boat", "No use in this sea." } },
  on = { arrive = function()
    if here().id == "boathouse" and plume.award("boathouse", 1) then return nil end
  end },
}

obj{ id = "tackle_box", name = "tackle box", words = "box tackle", loc = "boathouse", container = true,
  openable = true, open = false, fixed = true,
  desc = "A battered tin tackle box." }

obj{ id = "iron_key", name = "iron key", words = "key", loc = "tackle_box",
  desc = "A long iron key, pitted with rust.",
  after = { take = function() plume.award("key", 1) end } }

-- The tower --------------------------------------------------------------------

room{ id = "stair", name = "Foot of the Stair", dark = true,
  desc = "A spiral stair climbs into the dark. A low doorway leads east into a store room; the iron door is south.",
  exits = { s = { to = "base", door = "iron_door" }, out = { to = "base", door = "iron_door", hidden = true },
            e = "store", u = "watch" },
}

room{ id = "store", name = "Store Room", dark = true,
  desc = "Shelves of tins, coils of rope and spare glass. The stair is back to the west.",
  exits = { w = "stair" },
  scenery = { { "shelves tins rope glass", "Nothing here will help tonight, except perhaps the paraffin." } },
}

obj{ id = "paraffin", name = "can of paraffin", words = "can paraffin fuel oil", loc = "store",
  desc = "A heavy can, sloshing when you move it.",
  after = { take = function() plume.award("paraffin", 2) end } }

room{ id = "watch", name = "Watch Room",
  desc = "A small round room below the lamp, with a desk, a logbook and a window that looks out to sea. " ..
    "A ladder leads up to the lantern room.",
  exits = { d = "stair", u = "lantern_room" },
  on = { arrive = function()
    if not game.vars.ship_seen then
      game.vars.ship_seen = true
      plume.start("ship", 8)
      return "Through the window you see the lights of a ship, far out but coming in fast, heading straight " ..
        "for the reef. There is not much time."
    end
  end },
}

obj{ id = "logbook", name = "logbook", words = "log book", loc = "watch", fixed = true,
  desc = "The last entry, in Maren's hand: \"Wind NW, rising. Lamp lit 17:40.\"" }

room{ id = "lantern_room", name = "Lantern Room",
  desc = "The great lamp stands in the middle of the room inside its cage of lenses. A door leads out to the gallery.",
  exits = { d = "watch", out = "gallery", e = "gallery" },
}

obj{ id = "great_lamp", name = "great lamp", words = "lamp wick reservoir lenses", loc = "lantern_room",
  fixed = true, container = true, lit = false,
  desc = function(self)
    if self.lit then return "The great lamp blazes behind its lenses." end
    if game.vars.fuelled then return "The reservoir is full; the wick is ready." end
    return "The reservoir is dry and the wick is black."
  end,
  on = {
    put_in = function(self, act)
      if act.noun.id ~= "paraffin" then return "Only fuel goes in there." end
      move("paraffin", nil)
      game.vars.fuelled = true
      plume.award("fuel", 2)
      return "You pour the paraffin into the reservoir until it is full."
    end,
    switch_on = function(self)
      if not game.vars.fuelled then return "There is no fuel in the lamp." end
      if not has("matches") then return "You have nothing to light it with." end
      self.lit = true
      plume.award("lamp", 3)
      plume.stop("ship")
      plume.finish("You strike a match and touch it to the wick. The flame catches, climbs, and the lenses " ..
        "turn it into a beam that sweeps out across the water. Far below, the ship's lights swing away " ..
        "from the reef and out to open sea.\n\nYou have saved the ship.")
      return true
    end,
  },
}

verb{ "fill", "fill * with **", "pour ** in *", "pour ** into *", default = "You can't fill that." }
rule{ verb = "fill", run = function(act)
  if act.noun.id == "great_lamp" then
    return O.great_lamp.on.put_in(O.great_lamp, { verb = "put_in", noun = act.second, second = act.noun })
  end
end }

room{ id = "gallery", name = "Gallery",
  desc = "An iron walkway circles the top of the tower. The wind nearly pulls you off your feet. " ..
    "Far below, the reef shows white through the rain.",
  exits = { ["in"] = "lantern_room", w = "lantern_room" },
  scenery = { { "reef rocks", "The Teeth, the fishermen call them." } },
}

-- Time ---------------------------------------------------------------------------

fuse{ id = "ship", run = function()
  plume.finish("A terrible sound carries up from the sea: timber on rock. The ship has struck the reef.")
end, tick = function()
  local left = plume.left("ship")
  if left <= 3 then return "The ship's lights are close to the reef now." end
end }

-- Out in the storm: the sea is seen from everywhere outside, and the
-- weather comes at you every few turns.
region{ id = "outside", rooms = { "shore", "jetty", "base", "gallery" },
  every = function()
    if plume.turn() % 3 == 0 then
      return cycle("weather", { "A gust drives rain into your face.", "Thunder rolls across the bay.",
        "Spray bursts over the rocks below." })
    end
  end }
backdrop{ id = "sea", name = "sea", words = "waves water bay storm", rooms = { "outside" },
  desc = "Grey, heaving, and loud. Somewhere out there a ship is trying to find the way in." }
