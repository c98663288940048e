-- A game that fails while it starts.
error("this game is broken on purpose")
