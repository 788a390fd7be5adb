// Placeholder until the programs land.
int main() { return 0; }
