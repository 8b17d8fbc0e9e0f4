-- A database shaped like a hosted project's, for scripts/check-deploy: run by
-- the superuser after the devserver's stand-ins (devserver/platform) made the
-- platform's schemas. The platform's roles own their tables; the migration role
-- (:"migrator") owns public and has what a hosted project's migration role has
-- there: it may read and write the platform's rows, refer to them, create
-- policies and triggers on their tables and put rows in storage.buckets, but not
-- alter, recreate or drop their tables, add columns or indexes to them, or create
-- objects in their schemas.

set client_min_messages = error; -- the publication below warns of wal_level, which capture does not use

-- The platform's tables and functions belong to the platform's roles; their
-- schemas stay the superuser's, so nothing new can be created in them.
do $$
declare
  o record;
  owners constant jsonb := '{"auth": "supabase_auth_admin", "storage": "supabase_storage_admin"}';
begin
  for o in
    select c.oid::regclass as relation, owners ->> n.nspname as owner
      from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where owners ? n.nspname and c.relkind in ('r', 'p', 'v')
  loop
    execute format('alter table %s owner to %I', o.relation, o.owner);
  end loop;
  for o in
    select p.oid::regprocedure as routine, owners ->> n.nspname as owner
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where owners ? n.nspname
  loop
    execute format('alter function %s owner to %I', o.routine, o.owner);
  end loop;
end
$$;
grant usage on schema auth to supabase_auth_admin;
grant usage on schema storage to supabase_storage_admin;

alter schema public owner to :"migrator";
grant create on database :"database" to :"migrator";
grant usage on schema auth, storage, extensions to :"migrator";
grant all on all tables in schema auth, storage to :"migrator";
-- Creating a policy takes the table's owner: the role acts as the storage
-- admin, and the guard below keeps every other statement on its tables out.
grant supabase_storage_admin to :"migrator";

-- What the request roles may touch of the migration role's objects; row policies narrow it.
alter default privileges for role :"migrator" in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges for role :"migrator" in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges for role :"migrator" in schema public grant all on functions to anon, authenticated, service_role;

-- Realtime's publication exists, empty, and the migration role chooses its tables.
create publication supabase_realtime;
alter publication supabase_realtime owner to :"migrator";

-- The guard, for the owner's rights that the storage admin's role lends: a
-- statement of a role that is not a superuser that changes or drops anything in
-- the platform's schemas other than a policy or trigger fails as a hosted
-- project refuses it.
create schema hosted_guard;

-- What a statement made or changed (ddl_command_end) or dropped (sql_drop), but for policies and triggers.
create function hosted_guard.refuse_changes() returns event_trigger
language plpgsql set search_path = '' as $$
declare
  touched refcursor;
  o record;
begin
  if (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = session_user) then
    return;
  end if;
  if tg_event = 'sql_drop' then
    open touched for select 'DROP' as what, d.schema_name, d.object_identity
      from pg_catalog.pg_event_trigger_dropped_objects() d where d.object_type not in ('policy', 'trigger');
  else
    open touched for select c.command_tag as what, c.schema_name, c.object_identity
      from pg_catalog.pg_event_trigger_ddl_commands() c
     where c.command_tag not in ('CREATE POLICY', 'ALTER POLICY', 'DROP POLICY');
  end if;
  loop
    fetch touched into o;
    exit when not found;
    if o.schema_name in ('auth', 'storage') then
      raise exception 'must be owner of %', o.object_identity
        using errcode = '42501', detail = o.what || ' of an object of the platform';
    end if;
  end loop;
end
$$;

grant usage on schema hosted_guard to public;
create event trigger hosted_refuse_changes on ddl_command_end execute function hosted_guard.refuse_changes();
create event trigger hosted_refuse_drops on sql_drop execute function hosted_guard.refuse_changes();
