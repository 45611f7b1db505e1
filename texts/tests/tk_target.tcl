# A Tk password entry for the QuilmoTexts tests: writes its text to OUT at
# every change. usage: wish tk_target.tcl OUT TITLE
lassign $argv out title
wm title . $title
set value ""
entry .field -show * -textvariable value
pack .field
focus .field
proc dump {args} {
    global out value
    set f [open $out.tmp w]
    fconfigure $f -encoding utf-8
    puts -nonewline $f $value
    close $f
    file rename -force $out.tmp $out
}
trace add variable value write dump
dump
