; Thermostat controller for the uPD7508
; Reads a temperature sensor on port 0 and drives a heater on port 3.

SENSOR  EQU     0               ; sensor input port
HEATER  EQU     3               ; heater output port
LIMIT   SET     0AH             ; switching threshold

        ORG     0
START:  DI      0FH             ; no interrupts while we set up
        LHLI    20H             ; work area
        LAI     0
LOOP:   IP      SENSOR          ; read the sensor
        SKAEI   LIMIT
        JCP     HEAT
        RT
HEAT:   OP      HEATER
        JMP     LOOP
MSG:    DB      'HOT',0
        END     START
