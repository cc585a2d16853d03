// Gives the resources library one object of its own; the resource data itself is
// linked into every program through Qt's resource object libraries.
namespace resources {
int anchor = 0;
}
