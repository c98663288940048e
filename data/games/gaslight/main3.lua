-- Gaslight and Glass: a short plume3 mystery. London, November 1893. Lady
-- Ashdown's glass nightingale has vanished from the conservatory during a
-- dinner party; the butler and her niece were the only ones in the house.
plume.game{
  title = "Gaslight and Glass",
  author = "The Lanternix authors",
  version = "1.0",
  start = "hall",
  max_score = 9,
  intro = "The fog has eaten the street lamps by the time your cab stops in Belgrave Row. Lady Ashdown " ..
    "meets you on the step, pale with anger. \"My nightingale, Inspector. The glass one, that sings. It was " ..
    "in the conservatory at ten, and at eleven it was gone. No one has left this house since. Find it " ..
    "before I am made a laughing-stock.\" She retires upstairs, leaving you with her butler, her niece " ..
    "and the hiss of the gas.",
  help = "Look at everything, ask the butler and the niece about what you find (ASK CRANE ABOUT THE KEY, " ..
    "or A KEY once you are talking to someone; TOPICS suggests questions), and when you know who took the " ..
    "nightingale, where it is and how it got there, ACCUSE in the drawing room.",
}

-- The house and the garden -----------------------------------------------------

region{ id = "house", rooms = { "hall", "drawing_room", "library", "conservatory", "dining_room", "pantry",
  "cellar", "landing", "clara_room", "study" },
  every = function()
    if plume.turn() % 9 == 0 and here().id ~= "cellar" then
      return "Somewhere in the house a clock strikes, and the gas jets dip and recover."
    end
  end }
region{ id = "grounds", rooms = { "garden" },
  on = { arrive = "The cold takes you by the throat.", jump = "The gravel crunches. Nobody is impressed." } }

backdrop{ id = "gaslight", name = "gaslight", words = "gas jets gasolier globes", rooms = { "house" },
  desc = "Gas jets in frosted globes, hissing softly. Their light makes everything look older than it is." }
backdrop{ id = "fog", name = "fog", words = "mist fog smog", rooms = { "grounds", "conservatory" },
  desc = "A yellow London fog, thick enough to lean on. It presses against every pane of glass." }

room{ id = "hall", name = "Entrance Hall",
  desc = "Black and white tiles, a curving stair and a portrait of some Ashdown ancestor glaring down from " ..
    "the wall. The drawing room is west, the dining room east, the library north; the stair climbs up.",
  exits = { w = "drawing_room", e = "dining_room", n = "library", u = "landing",
    out = "The front door stays shut: Lady Ashdown has forbidden anyone to leave, and that includes you." },
  scenery = { { "tiles floor stair stairs", "Polished to a dangerous shine." } } }

obj{ id = "portrait", name = "portrait", words = "ancestor painting frame", loc = "hall", scenery = true,
  desc = "Sir Rupert Ashdown, 1760-something, painted as though he had just smelled the painter. The frame " ..
    "hangs a little crooked." }
obj{ id = "spare_key", name = "iron key", words = "spare key nail", behind = "portrait",
  desc = "A heavy iron key, newer than the nail it hung on. A paper label reads CELLAR in a careful hand.",
  after = { take = function() plume.award("spare_key", 1) end } }

room{ id = "drawing_room", name = "Drawing Room",
  desc = "Rose-coloured chairs, a cold tea tray and a fire that nobody is tending. The hall is east.",
  exits = { e = "hall" } }

obj{ id = "tea_tray", name = "tea tray", words = "tray tea cups", loc = "drawing_room", scenery = true,
  supporter = true, desc = "Two cups. One has been drunk from." }
obj{ id = "sugar_tongs", name = "pair of sugar tongs", words = "tongs sugar", loc = "tea_tray",
  desc = "Silver, and slightly bent." }

npc{ id = "clara", name = "Miss Clara Ashdown", proper = true, words = "clara miss ashdown niece woman girl",
  loc = "drawing_room",
  here = "Miss Clara Ashdown sits very straight on the sofa, turning a ring on her finger.",
  desc = "Twenty or so, in grey silk, with ink on her second finger and the look of someone who has " ..
    "not slept well for a month.",
  greet = "\"Inspector.\" Clara does not get up. \"Ask what you like. I have nothing to hide.\"",
  unknown = function() return cycle("clara_unknown", {
    "\"I really couldn't say.\"", "Clara looks at the fire. \"I don't know anything about that.\"",
    "\"You should ask Crane. Crane knows everything in this house.\"" }) end,
  topics = {
    { "nightingale bird automaton glass", "\"Aunt's toy. It sings on the hour, if it has been wound. I never " ..
      "cared for it.\"", suggest = "the nightingale" },
    { "evening night dinner party", "\"I had a headache after dinner. I went to the library and read by " ..
      "the fire until Aunt started shouting.\"", suggest = "the evening" },
    { "library fire book reading", function()
        game.vars.clara_fire = true
        return "\"I sat by the fire all evening,\" she says. \"Dickens. It was very warm and very dull.\""
      end, suggest = "the library" },
    { about = "shawl", function()
        plume.award("shawl_asked", 1)
        game.vars.clara_shawl = true
        return "Clara's hand stops on her ring. \"I... must have dropped it on my way to bed.\" Her voice " ..
          "has gone thin. \"I don't see what it matters.\""
      end },
    { about = "letter", function()
        plume.award("letter_shown", 1)
        return "Clara goes white, then red. \"That is private. That is a private letter.\" She does not " ..
          "ask where you found it."
      end },
    { "debt debts money harrow moneylender", "\"My debts are my own affair, Inspector.\"",
      when = function() return has("letter") end, suggest = "her debts" },
    { "crane butler", "\"Crane has been with Aunt for thirty years. He would sooner cut off his hand.\"",
      suggest = "Crane" },
    { "cellar wine", "\"I have never been down there in my life. Why would I?\"", suggest = "the cellar" },
    { about = "shawl", show = true, "\"Yes, that is mine. I told you, I must have dropped it.\"" },
    { about = "letter", show = true, "She snatches at it; you are quicker." },
  },
  on = { order = "\"I am not one of Aunt's servants, Inspector.\"" } }

room{ id = "library", name = "Library",
  desc = "Shelves to the ceiling, two leather chairs and a fireplace with a brass fender. The hall is south; " ..
    "a glass door west opens into the conservatory.",
  exits = { s = "hall", w = "conservatory" } }

obj{ id = "fireplace", name = "fireplace", words = "fire grate fender ashes hearth", loc = "library",
  scenery = true,
  desc = function()
    if game.vars.clara_fire then
      plume.award("cold_grate", 1)
      game.vars.grate_seen = true
      return "The grate is swept and cold. No fire has been lit in here tonight: whoever sat by it, " ..
        "they did not sit by a fire."
    end
    return "A handsome grate, swept clean."
  end }
obj{ id = "armchair", name = "leather armchair", words = "chair chairs armchair leather", loc = "library",
  scenery = true, supporter = true, enterable = true, desc = "Cracked, comfortable, and cold to the touch." }
obj{ id = "dickens", name = "copy of Bleak House", words = "book dickens novel bleak house copy", loc = "armchair",
  initial = "A copy of Bleak House lies face down on one of the armchairs.",
  desc = "Volume one. The bookmark is at page four.",
  text = "\"Fog everywhere.\" You know the feeling." }

room{ id = "conservatory", name = "Conservatory",
  desc = "Palms and ferns in the damp warmth, glass on three sides and the fog pressing at it. An empty " ..
    "cabinet stands by the wall, and a wrought-iron bench faces the garden door to the west. The library " ..
    "is east.",
  exits = { e = "library", w = { to = "garden", door = "garden_door" } } }

obj{ id = "cabinet", name = "glass cabinet", words = "cabinet case stand", loc = "conservatory", scenery = true,
  container = true, openable = true, open = true, transparent = true,
  desc = "A glass case on a walnut stand, its door ajar. On the velvet inside, a small round hollow where " ..
    "the nightingale sat. The lock is not broken: it was opened with its key." }
obj{ id = "cabinet_lock", name = "little lock", words = "lock keyhole", part_of = "cabinet",
  desc = "Unscratched. Whoever opened it had the key, or knew where it was kept." }
obj{ id = "ferns", name = "ferns", words = "fern ferns palm palms pot pots", loc = "conservatory", scenery = true,
  plural = true, desc = "In the pot of the biggest fern, a hollow in the moss where a little key usually " ..
    "lies. The cabinet key, Crane would tell you, where anyone could find it. It is in the cabinet's lock now." }
obj{ id = "bench", name = "wrought-iron bench", words = "bench seat iron", loc = "conservatory", scenery = true,
  supporter = true, enterable = true, desc = "Painted white, and not built for comfort." }
obj{ id = "shawl", name = "grey shawl", words = "shawl wool grey", under = "bench",
  desc = "Fine grey wool, with C.A. worked in the corner in silver thread.",
  after = { take = function() plume.award("shawl", 1) end } }

door{ id = "garden_door", name = "garden door", words = "door", between = { "conservatory", "garden" },
  locked = true, key = "garden_key",
  desc = "Glass panes in a white frame. Locked, from this side." }

room{ id = "garden", name = "Garden",
  desc = "Gravel paths, bare roses and the fog. The house is a row of smudged yellow windows behind you; " ..
    "the conservatory door is east.",
  exits = { e = { to = "conservatory", door = "garden_door" } },
  scenery = { { "roses rose bushes", "Pruned to thorns for the winter." },
              { "gravel path paths", "Raked smooth. Nobody has walked here tonight." } } }

room{ id = "dining_room", name = "Dining Room",
  desc = "The long table is still laid for four, the candles burnt to stubs. A sideboard stands against " ..
    "one wall. The hall is west; the pantry door is east.",
  exits = { w = "hall", e = "pantry" } }

obj{ id = "sideboard", name = "sideboard", words = "sideboard board drawer", loc = "dining_room", scenery = true,
  supporter = true, desc = "Mahogany, polished by thirty years of Crane." }
obj{ id = "decanter", name = "decanter of port", words = "decanter port", loc = "sideboard",
  desc = "Nearly empty.", drinkable = true,
  on = { drink = "You are on duty, Inspector.", take = "Crane would never forgive you." } }
obj{ id = "table", name = "dining table", words = "table candles cloth places", loc = "dining_room",
  scenery = true, desc = "Laid for four: Lady Ashdown, Miss Ashdown, and two guests who left at ten." }

room{ id = "pantry", name = "Butler's Pantry",
  desc = "Shelves of silver, a baize-topped table, a hook by the door. Steep steps behind a stout door lead " ..
    "down. The dining room is west.",
  exits = { w = "dining_room", d = { to = "cellar", door = "cellar_door" } },
  on = { listen = function()
    game.vars.heard = true
    plume.award("heard", 1)
    return "You stand very still. Under the hiss of the gas, from somewhere beneath your feet, comes a tiny " ..
      "silver trill, a bird singing in the dark, and then nothing."
  end } }

obj{ id = "hook", name = "hook", words = "hook hooks", loc = "pantry", scenery = true, supporter = true,
  desc = "A brass hook by the door." }
obj{ id = "garden_key", name = "small brass key", words = "key brass garden", loc = "hook",
  initial = "A small brass key hangs from the hook by the door.",
  desc = "Labelled GARDEN in Crane's copperplate." }
obj{ id = "lamp", name = "oil lamp", words = "lamp lantern oil", loc = "pantry", lit = false,
  desc = "A plain oil lamp, for the places the gas does not reach." }
obj{ id = "silver", name = "silver", words = "spoons forks plate", loc = "pantry", scenery = true,
  desc = "Counted, polished and put away. Crane's work is never undone." }

door{ id = "cellar_door", name = "cellar door", words = "door stout", between = { "pantry", "cellar" },
  locked = true, key = "spare_key",
  desc = "Stout oak with a big iron lock." }
obj{ id = "cellar_handle", name = "iron ring", words = "ring handle", part_of = "cellar_door",
  desc = "A heavy iron ring for a handle." }

npc{ id = "crane", name = "Crane", proper = true, words = "crane butler mr man", loc = "pantry",
  here = "Crane, the butler, is counting spoons that do not need counting.",
  desc = "Sixty, silver-haired, upright as a hat-stand. His hands are not quite steady.",
  greet = "\"Inspector.\" Crane sets down a spoon. \"How may I help?\"",
  unknown = "\"I'm afraid I couldn't say, sir.\"",
  topics = {
    { "nightingale bird automaton glass", "\"Her ladyship's great treasure, sir. It sings on the hour when " ..
      "it is wound. I wound it myself at nine.\"", suggest = "the nightingale" },
    { "evening night dinner party", "\"The guests left at ten, sir. I locked up, every door, and I was in " ..
      "here with the silver until her ladyship rang.\"", suggest = "the evening" },
    { "clara miss niece", function()
        game.vars.crane_saw = true
        return "Crane hesitates. \"Miss Clara went through to the conservatory at half past ten, sir. For " ..
          "her shawl, I supposed. It is not my place to suppose.\""
      end, suggest = "Miss Clara" },
    { "cabinet key", "\"The cabinet key lives in the conservatory, sir, in the pot of the big fern. Everyone " ..
      "in the house knows it.\"", suggest = "the cabinet key" },
    { "cellar wine door", "Crane stiffens. \"I have the only key, sir, on my chain. No one has been down " ..
      "there tonight.\" He pats his waistcoat, as if to make sure.", suggest = "the cellar" },
    { "garden", "\"Locked since dusk, sir. The key hangs on my hook.\"", suggest = "the garden" },
    { about = "spare_key", function()
        plume.award("spare_shown", 1)
        return "Crane stares at the key. \"That is not mine, sir. I... there was a spare, years ago. The " ..
          "master had it. I thought it lost.\""
      end },
    { about = "shawl", "\"Miss Clara's, sir. She was wearing it at dinner.\"" },
    { about = "decanter", "Crane colours. \"A glass now and then, sir. For my chest.\"" },
    { about = "letter", "\"I couldn't read a private letter, sir.\" He reads it anyway, and his face falls." },
  },
  on = { order = function(self, act)
    if act.verb == "unlock" or act.verb == "open" then
      return "\"I'm sorry, sir. Her ladyship's orders: that door stays locked.\""
    end
    return "\"With respect, sir, I take my orders from her ladyship.\""
  end } }

room{ id = "cellar", name = "Wine Cellar", dark = true,
  desc = "Brick vaults, racks of dusty bottles and the smell of damp. The steps go back up to the pantry.",
  exits = { u = { to = "pantry", door = "cellar_door" } } }

obj{ id = "racks", name = "wine racks", words = "racks rack bottles bottle", loc = "cellar", scenery = true,
  desc = "Claret, port, a great deal of dust. In the lowest rack, one gap where a bottle has been pulled " ..
    "out and something wrapped in a handkerchief pushed in." }
obj{ id = "bundle", name = "handkerchief bundle", words = "handkerchief bundle hanky", loc = "cellar",
  scenery = true, container = true, openable = true, open = false,
  desc = "A lady's handkerchief, knotted around something small and hard. There is a monogram: C.A.",
  on = { take = function() return "It is wedged in the rack; you will have to open it where it is." end } }
obj{ id = "nightingale", name = "glass nightingale", words = "nightingale bird automaton glass", loc = "bundle",
  desc = "A bird of blown glass on a silver branch, no longer than your hand. Inside, tiny brass wheels " ..
    "wait for the hour.",
  after = { take = function()
    plume.award("bird", 1)
    return "You lift the nightingale out of the handkerchief. It is warm from nothing at all, and very light."
  end } }

room{ id = "landing", name = "Landing",
  desc = "A dim landing with doors off it. Miss Clara's room is north; the study is east. The stair goes down.",
  exits = { d = "hall", n = "clara_room", e = "study",
    w = "Lady Ashdown's door. From behind it comes the sound of furious letter-writing." } }

room{ id = "clara_room", name = "Clara's Room",
  desc = "A narrow room with a narrow bed, a wash-stand and a writing desk crowded with letters. The " ..
    "landing is south.",
  exits = { s = "landing" } }

obj{ id = "bed", name = "bed", words = "bed pillow narrow", loc = "clara_room", scenery = true,
  supporter = true, enterable = true, desc = "Made, but slept in on top of the covers." }
obj{ id = "letter", name = "letter", words = "letter note paper", under = "bed",
  desc = "A letter, creased from being read many times.",
  text = "\"Miss Ashdown, this is my last patience. Two hundred pounds by Friday, or I call upon your " ..
    "aunt. Yours &c., J. Harrow, Bishopsgate.\"",
  after = { take = function() plume.award("letter", 1) end } }
obj{ id = "desk", name = "writing desk", words = "desk writing letters", loc = "clara_room", scenery = true,
  supporter = true, desc = "Bills, mostly, in envelopes she has not opened." }
obj{ id = "pen", name = "steel pen", words = "pen nib", loc = "desk", desc = "Ink still wet on the nib." }

room{ id = "study", name = "Study",
  desc = "The late Sir Henry's study, kept exactly as he left it: a globe, a desk, a clock that has " ..
    "stopped at ten past two. The landing is west.",
  exits = { w = "landing" },
  scenery = { { "globe", "Russia is the size of a grapefruit." },
              { "clock", "Stopped at ten past two, some years ago, and never wound since." } } }
obj{ id = "ledger", name = "household ledger", words = "ledger book accounts", loc = "study",
  desc = "Crane's accounts. One line in an older hand: \"Cellar key, duplicate, 3s 6d. Kept behind Sir " ..
    "Rupert.\"",
  text = "\"Cellar key, duplicate, 3s 6d. Kept behind Sir Rupert.\"" }

-- The summing up -----------------------------------------------------------------

local function wrong(text)
  return function()
    plume.finish(text .. "\n\nLady Ashdown's nightingale is never seen again. (UNDO and think again.)")
  end
end

dialog{ id = "summing_up", nodes = {
  start = { text = "Everyone gathers in the drawing room: Clara on the sofa, Crane by the door, Lady Ashdown " ..
      "in the doorway with her arms folded. \"Well, Inspector? Who took it?\"",
    choices = {
      { "Crane took it", run = wrong("Crane turns grey. It takes the rest of the night to prove he was counting " ..
        "spoons, and by then the real thief has had time to think.") },
      { "Miss Clara took it", go = "how" },
      { "A burglar from the garden", run = wrong("You lead them all out into the garden. The gravel lies " ..
        "raked and untouched in the fog, and Clara laughs for the first time tonight.") },
    } },
  how = { text = "Clara says nothing. Lady Ashdown does not look at her. \"And how,\" she asks, \"did she hide " ..
      "it where Crane's key keeps everyone out?\"",
    choices = {
      { "She took Crane's key from his chain", run = wrong("Crane holds up the chain: the key has not left it. " ..
        "Clara lets out a breath, and the room goes against you.") },
      { "She used the spare key behind the portrait", go = "why" },
      { "She picked the lock", run = wrong("The lock is unscratched, and you know it. So does Clara.") },
    } },
  why = { text = "\"And why,\" says Lady Ashdown, very quietly, \"would my own niece steal from me?\"",
    choices = {
      { "She owes a moneylender two hundred pounds", run = function()
        plume.finish("You hold up Harrow's letter. Clara covers her face. \"I was going to pawn it on " ..
          "Monday,\" she says into her hands, \"and buy it back before you ever noticed. I was going to put " ..
          "it back.\"\n\nLady Ashdown takes the glass nightingale from you. On the hour, exactly, it begins to " ..
          "sing, and for a moment nobody in the room says anything at all.\n\nThe case is closed.")
      end },
      { "She hates the nightingale", run = wrong("\"Hates it?\" Lady Ashdown laughs. \"Then she would have " ..
        "broken it.\" You have a thief, but not a reason, and without a reason you do not have a case.") },
    } },
} }

verb{ "accuse", "accuse", "accuse *", "gather everyone", "sum up", "solve", "solve case",
  run = function(act)
    if here().id ~= "drawing_room" then return "That is best done in the drawing room, with everyone present." end
    if not has("nightingale") then
      return "You have suspicions, but no nightingale. Without it, nobody will listen to you."
    end
    return plume.talk("summing_up")
  end }
