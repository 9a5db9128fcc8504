// What passing records by value costs, measured apart from any arithmetic. In a file of its
// own, so that the calls cannot be inlined and the copies stay.
#include "record_passing_floor.h"

void pass_two_records(polyt::Polynome P1, polyt::Polynome P2, polyt::Polynome *P3) {
    *P3 = P1;
    P3->degre = P2.degre;
}
