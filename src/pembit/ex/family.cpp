// Placeholder until the first command lands; keeps the library non-empty.
namespace pembit::ex {}
