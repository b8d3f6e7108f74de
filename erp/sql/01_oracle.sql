-- Oracle compatibility objects the module's statements rely on (see ORACLE_MAPPING.md).
-- They live in schema public, so every session finds them on its search path.

-- DUAL: Oracle's one-row table.
CREATE VIEW public.dual AS SELECT 'X'::varchar(1) AS dummy;
GRANT SELECT ON public.dual TO PUBLIC;

-- TRUNC(date) and TRUNC(date, format): Oracle truncates dates to the day or to a unit.
-- PostgreSQL's own trunc() takes only numbers, so these overloads do not change any existing call.
CREATE FUNCTION public.trunc(d timestamp without time zone)
RETURNS timestamp without time zone
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN date_trunc('day', d);

CREATE FUNCTION public.trunc(d timestamp without time zone, formato text)
RETURNS timestamp without time zone
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
BEGIN
    CASE upper(formato)
        WHEN 'DD', 'DDD', 'J' THEN RETURN date_trunc('day', d);
        WHEN 'MM', 'MON', 'MONTH', 'RM' THEN RETURN date_trunc('month', d);
        WHEN 'YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYYYY', 'SYEAR' THEN RETURN date_trunc('year', d);
        WHEN 'Q' THEN RETURN date_trunc('quarter', d);
        WHEN 'IW' THEN RETURN date_trunc('week', d);
        WHEN 'HH', 'HH12', 'HH24' THEN RETURN date_trunc('hour', d);
        WHEN 'MI' THEN RETURN date_trunc('minute', d);
        ELSE RAISE EXCEPTION 'ORA-01898: formato de data inválido para TRUNC: %', formato
                  USING ERRCODE = '22007';
    END CASE;
END
$$;

-- DECODE(expr, search1, result1 [, search2, result2 ...] [, default]) with Oracle's meaning:
-- NULL matches NULL, and an empty text is NULL (on both sides, and in the result).
-- One overload per arity (up to 6 pairs) and per pair of types (expression/search, result),
-- so PostgreSQL's ordinary overload resolution picks the types, as Oracle's implicit conversions do
-- (double precision for callers that pass float8 explicitly).
-- The statements are built from the fixed lists below, never from caller input.
DO $gera$
DECLARE
    tipos  text[] := ARRAY['text', 'numeric', 'double precision', 'timestamp without time zone'];
    tk text; tr text;
    pares int;
    com_padrao boolean;
    args text; casos text; corpo text;
    n int; i int;
BEGIN
    FOREACH tk IN ARRAY tipos LOOP
        FOREACH tr IN ARRAY tipos LOOP
            FOR pares IN 1..6 LOOP
                FOREACH com_padrao IN ARRAY ARRAY[false, true] LOOP
                    args := format('%s', tk);
                    casos := '';
                    n := 1;
                    FOR i IN 1..pares LOOP
                        args := args || format(', %s, %s', tk, tr);
                        casos := casos || format(' WHEN %s THEN %s',
                            CASE WHEN tk = 'text'
                                 THEN format('nullif($1, %L) IS NOT DISTINCT FROM nullif($%s, %L)', '', n + 1, '')
                                 ELSE format('$1 IS NOT DISTINCT FROM $%s', n + 1) END,
                            CASE WHEN tr = 'text' THEN format('nullif($%s, %L)', n + 2, '')
                                 ELSE format('$%s', n + 2) END);
                        n := n + 2;
                    END LOOP;
                    IF com_padrao THEN
                        args := args || format(', %s', tr);
                        corpo := format('SELECT CASE%s ELSE %s END', casos,
                            CASE WHEN tr = 'text' THEN format('nullif($%s, %L)', n + 1, '')
                                 ELSE format('$%s', n + 1) END);
                    ELSE
                        corpo := format('SELECT CASE%s END', casos);
                    END IF;
                    EXECUTE format('CREATE FUNCTION public.decode(%s) RETURNS %s LANGUAGE sql IMMUTABLE PARALLEL SAFE AS %L',
                                   args, tr, corpo);
                END LOOP;
            END LOOP;
        END LOOP;
    END LOOP;
END
$gera$;
