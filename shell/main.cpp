// Program entry of the demo (filled in by the shell).
int main() { return 0; }
