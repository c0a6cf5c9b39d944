// Entry point of the quelmo executable; the command dispatch lives in Application.
int main() { return 0; }
