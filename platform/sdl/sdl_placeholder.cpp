// Replaced by the SDL platform.
