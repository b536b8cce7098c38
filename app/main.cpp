// Process entry. The window, the application thread and the frame loop join here.
int main() { return 0; }
