# The model check against weakened ledgers. Each is the program's ledger
# (core/owed.cpp, or another file of the line named by SOURCE) with one rule
# spoilt, linked into a test program of its own in place of the program's:
# the model check must fail on every one. A spoiling that no longer applies
# to its file leaves a failing test that says so.

# qx_weakened_ledger(<name> <what it spoils> REGEX <pattern> <replacement>
#                    [PREPEND <text>] [SOURCE <file under core/>])
function(qx_weakened_ledger name what)
  cmake_parse_arguments(W "" "REGEX;REPLACE;PREPEND;SOURCE" "" ${ARGN})
  if(NOT DEFINED W_SOURCE)
    set(W_SOURCE owed.cpp)
  endif()
  set(original ${CMAKE_SOURCE_DIR}/core/${W_SOURCE})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
  file(READ ${original} QX_OWED_TEXT)
  if(DEFINED W_REGEX)
    string(REGEX REPLACE "${W_REGEX}" "${W_REPLACE}" text "${QX_OWED_TEXT}")
  endif()
  set(test LineModelWeakened.${name})
  if(text STREQUAL QX_OWED_TEXT)
    add_test(NAME ${test} COMMAND sh -c
      "echo 'core/${W_SOURCE} no longer has what the weakened ledger \"${what}\" spoils: mend tests/core/line_model/weakened.cmake'; exit 1")
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/weakened/${name}_${W_SOURCE})
  file(CONFIGURE OUTPUT ${source} CONTENT "${W_PREPEND}${text}" @ONLY)
  set(program test_weakened_${name})
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/core/line_model/test_weakened_ledger.cpp ${source})
  target_link_libraries(${program} PRIVATE qxlinemodel)
  target_compile_definitions(${program} PRIVATE QX_WEAKENED_LEDGER="${what}")
  add_test(NAME ${test} COMMAND ${program})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

qx_weakened_ledger(margin_zero "margin zero"
  REGEX "int QuietMargin\\(int attemptMs\\) { return [^;]*; }"
  REPLACE "int QuietMargin(int) { return 0; }")
qx_weakened_ledger(span_x10 "span ten times too long"
  REGEX "qint64 Span\\(int attemptMs\\) { return ([^;]*); }"
  REPLACE "qint64 Span(int attemptMs) { return 10 * (\\1); }")
qx_weakened_ledger(no_chaining "chaining dropped"
  REGEX "Latest\\(const O& o, qint64 previous\\) { return [^;]*; }"
  REPLACE "Latest(const O& o, qint64) { return o.sent + o.span; }")
# Whether an owed answer could pass for a reply is decided without the
# address: every instrument of a protocol counts as one.
qx_weakened_ledger(address_not_compared "address not compared"
  REGEX "o\\.framer\\.name\\(\\)\\.toldApart\\("
  REPLACE "ToldApartWithoutAddress(o.framer.name(), "
  PREPEND "#include \"line_model/without_address.h\"\n")
# An answer given up is forgotten one span after it was given up.
qx_weakened_ledger(given_up_one_span "given-up answers kept one span"
  REGEX "std::max\\(g\\.latest, g\\.heldTo\\) \\+ kGivenUpSpans \\* g\\.span < now"
  REPLACE "std::max(g.latest, g.heldTo) + g.span < now")
# A "Zarn Link" reply is judged without the address it names.
qx_weakened_ledger(zarn_address_not_judged "Zarn Link address not judged"
  SOURCE zarnlink.cpp
  REGEX "if \\(reply\\.size\\(\\) >= 4 && !NamesAddress\\(reply, address\\)\\)"
  REPLACE "if (false)")
# An instrument once out of step never comes back in step: every later
# request to it but a repeat waits its quiet.
qx_weakened_ledger(out_of_step_never_cleared "out of step never cleared"
  REGEX "i\\.outOfStep = false[;]"
  REPLACE "{}")
# At most three answers given up are kept per instrument, whatever their
# age: a request repeated while another's answer is given up pushes that
# answer out before its time.
qx_weakened_ledger(given_up_capped "given-up answers capped at a few"
  REGEX "(std::erase_if\\(i\\.givenUp,[ \n]*\\[now\\][^}]*}\\))([;])"
  REPLACE "\\1\\2 while (i.givenUp.size() > 3) i.givenUp.pop_front()\\2")
