// The resource library needs one source of its own; the icons and pictures
// themselves come in through the generated resource file.
namespace tovek {
int ResourceAnchor() { return 0; }
}  // namespace tovek
