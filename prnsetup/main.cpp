// prnsetup: printer set-up utility.
int main() { return 0; }
