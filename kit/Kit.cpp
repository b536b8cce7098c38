// The rendering kit.
namespace kit {}
