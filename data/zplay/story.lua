-- The main script of every story file: the zplay library runs the story
-- the engine opened.
game = { ini = function() plume.start_story() end }
