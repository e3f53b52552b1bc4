// Placeholders for services the evaluator calls that other modules have not
// built yet. Weak: the real definitions win at link time. To be removed
// when they land.

// Work areas: area 1 is current; no relations.
__attribute__((weak)) int area_current_number() { return 1; }
__attribute__((weak)) void rel_sync_child(int) {}
