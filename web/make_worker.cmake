# Writes the worker script: the emscripten module and worker.js wrapped in
# one function, prgpackWorker, whose source the page starts as a worker.
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(WRITE ${OUTPUT}
  "// The page's Web Worker, made by the build: the WebAssembly module of\n"
  "// libprgpack and web/worker.js. The page starts prgpackWorker's source as\n"
  "// a worker of its own.\n"
  "function prgpackWorker() {\n"
  "${module}\n${worker}\n"
  "}\n")
