# (filled as window mode is built)
