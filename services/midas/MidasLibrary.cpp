#include "services/midas/MidasLibrary.h"

#include "services/midas/MidasMixRing.h"

TLibrary& Lib() {
  static TLibrary lib;
  return lib;
}

// A process that ends without closing the library (exit from a toolkit's
// error handler) still ends the mixer's and the outputs' threads before the
// ring, the locks and the modules they use are gone.
TLibrary::~TLibrary() { CloseOutputs(*this); }
