namespace platform { int anchor = 0; }
