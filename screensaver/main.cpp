// Program entry of the screensaver (filled in with the screensaver).
int main() { return 0; }
