// Links one floor's every object with the floors below it and nothing else.
int main() { return 0; }
