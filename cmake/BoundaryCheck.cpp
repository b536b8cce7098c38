// Linked with every object of the engine library and nothing of the game: it links only while the
// engine calls nothing of the game.
int main() { return 0; }
