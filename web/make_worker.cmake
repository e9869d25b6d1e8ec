# Writes the script of the library and the worker: the emscripten module and
# library.js wrapped in one function, prgpackLibrary, which gives
# openPrgpack; and worker.js in another, prgpackWorker, which takes it. The
# page calls the first for a library of its own, and starts both sources
# together as its worker.
file(READ ${MODULE} module)
file(READ ${LIBRARY} library)
file(READ ${WORKER} worker)
file(WRITE ${OUTPUT}
  "// The page's library and Web Worker, made by the build: the WebAssembly\n"
  "// module of libprgpack with web/library.js, and web/worker.js. The page\n"
  "// runs prgpackLibrary itself, and starts prgpackWorker's source, given\n"
  "// prgpackLibrary's, as a worker of its own.\n"
  "function prgpackLibrary() {\n"
  "${module}\n${library}\n"
  "return openPrgpack;\n"
  "}\n"
  "function prgpackWorker(openPrgpack) {\n"
  "${worker}\n"
  "}\n")
