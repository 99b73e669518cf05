# Reads the newest entry of CHANGELOG.md, the one place where a version's
# changes are written: a "## VERSION - YYYY-MM-DD" heading and its "- "
# items, whose further lines are indented by two spaces. Sets in the caller:
#   VARNEL_RELEASE_VERSION, VARNEL_RELEASE_DATE  the heading's two parts
#   VARNEL_RELEASE_BODY                          the items, as written
#   VARNEL_RELEASE_ITEMS_XML                     each item as an XML <li>
function(varnel_read_changelog file)
  file(READ "${file}" text)
  string(FIND "${text}" "\n## " heading_at)
  if(heading_at EQUAL -1)
    message(FATAL_ERROR "${file} has no entry (a line \"## VERSION - YYYY-MM-DD\")")
  endif()
  math(EXPR heading_at "${heading_at} + 4")
  string(SUBSTRING "${text}" ${heading_at} -1 entry)
  string(FIND "${entry}" "\n" heading_end)
  string(SUBSTRING "${entry}" 0 ${heading_end} heading)
  if(NOT heading MATCHES "^([0-9][0-9A-Za-z.+~-]*) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    message(FATAL_ERROR "${file}: the newest entry's heading \"## ${heading}\" is not \"## VERSION - YYYY-MM-DD\"")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(date "${CMAKE_MATCH_2}")
  math(EXPR heading_end "${heading_end} + 1")
  string(SUBSTRING "${entry}" ${heading_end} -1 body)
  string(FIND "${body}" "\n## " next)
  if(NOT next EQUAL -1)
    string(SUBSTRING "${body}" 0 ${next} body)
  endif()
  string(STRIP "${body}" body)
  if(NOT body MATCHES "^- ")
    message(FATAL_ERROR "${file}: the entry for ${version} has no \"- \" item")
  endif()

  # One line per item, then each one as XML.
  string(REGEX REPLACE "\n  +" " " joined "${body}")
  string(REPLACE "&" "&amp;" joined "${joined}")
  string(REPLACE "<" "&lt;" joined "${joined}")
  string(REPLACE ">" "&gt;" joined "${joined}")
  string(REGEX REPLACE "(^|\n)- ([^\n]*)" "\\1          <li>\\2</li>" xml "${joined}")

  set(VARNEL_RELEASE_VERSION "${version}" PARENT_SCOPE)
  set(VARNEL_RELEASE_DATE "${date}" PARENT_SCOPE)
  set(VARNEL_RELEASE_BODY "${body}" PARENT_SCOPE)
  set(VARNEL_RELEASE_ITEMS_XML "${xml}" PARENT_SCOPE)
endfunction()
