// Grows with the client foundation.
namespace trelm::foundation { int version() { return 1; } }
