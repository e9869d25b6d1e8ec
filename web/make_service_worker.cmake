# Writes the page's service worker: sw.js with the list of the page's files
# (FILES, names inside DIR) and a version made of their contents, so that
# every change of a file gives browsers a new service worker and a new cache.
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 ${DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND names "\"${file}\"")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 version)
list(JOIN names ", " names)
file(READ ${TEMPLATE} text)
string(REPLACE "@PAGE_VERSION@" "${version}" text "${text}")
string(REPLACE "@PAGE_FILES@" "${names}" text "${text}")
file(WRITE ${OUTPUT} "${text}")
