// Placeholder entry until the browser's start-up lands.
int main() {
    return 0;
}
