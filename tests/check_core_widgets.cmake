# Fails when an object file of a core library (every floor's library without
# its gui/ part) refers to QWidget or any other symbol of Qt Widgets
# (QApplication, QAbstract*View, QDialog, ...).
foreach(lib ${LIBS})
  execute_process(COMMAND nm -C --undefined-only ${lib} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}")
  endif()
  string(REGEX MATCHALL "[^\n]*(QWidget|QApplication|QDialog|QMessageBox|QAbstractItemView|QMainWindow|QLayout)[^\n]*" hits "${symbols}")
  if(hits)
    list(SUBLIST hits 0 10 shown)
    string(REPLACE ";" "\n" shown "${shown}")
    message(FATAL_ERROR "${lib} refers to Qt Widgets:\n${shown}")
  endif()
endforeach()
list(LENGTH LIBS count)
message(STATUS "the ${count} core libraries refer to no Qt Widgets class")
