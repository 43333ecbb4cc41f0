// Replaced by the window model.
namespace plat::ui { int placeholder() { return 0; } }
