// The host's shared pieces join this library as they are written.
namespace kvhost {
int hostLibraryVersion() { return 1; }
}
