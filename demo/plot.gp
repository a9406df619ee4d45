# The demo's picture: one sensor's readings with the fitted straight line and parabola.
# Called with -e setting: datafile, outfile, title, unit, l0, l1 (line), q0, q1, q2 (parabola).
set terminal pngcairo size 1100,600 font ",11"
set output outfile
set title title
set xlabel "days since 2024-03-04 00:00"
set ylabel unit
set key top left box opaque
set grid
set xrange [0:16]
line(x) = l0 + l1 * x
parabola(x) = q0 + q1 * x + q2 * x * x
plot datafile using 1:2 with points pointtype 7 pointsize 0.4 linecolor rgb "#7f9fbf" title "readings", \
     line(x) with lines linewidth 2 linecolor rgb "#d95f02" title "trend, degree 1 (StatLS)", \
     parabola(x) with lines linewidth 2 linecolor rgb "#1b9e77" title "trend, degree 2 (StatLS)"
